#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarnwick::companions {

// A stretch of a file: its first byte and its length.
struct ByteRange {
  int64_t offset = 0;
  int64_t length = 0;

  int64_t end() const { return offset + length; }
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// Differences at most this many equal bytes apart go into one entry. An entry of its own costs
// more than that: two lines of the list (an offset and a name, about 25 bytes) and a data file
// (a directory entry, the name again and a header in any archive that carries the patch, about
// 100 bytes more, and one open and close when the patch runs), where the merged entry only
// carries the equal bytes between the two as they are.
constexpr int64_t kLargestMergedGap = 64;

// Finds, in one pass over two equally long byte streams fed chunk by chunk, the ranges where
// they differ. A range starts and ends with a differing byte; two differing bytes with at most
// `largest_merged_gap` equal bytes between them lie in the same range, and two ranges are always
// more than that apart. Holds no bytes of its own: memory stays the same whatever the sizes.
class DifferenceScan {
 public:
  explicit DifferenceScan(int64_t largest_merged_gap = kLargestMergedGap)
      : largest_merged_gap_(largest_merged_gap) {}

  // The next n bytes of both streams, right after those fed before. Appends to `finished` every
  // range that no later byte can extend, in order.
  void Feed(const char* original, const char* modified, size_t n, std::vector<ByteRange>& finished);

  // The end of both streams: appends the range still open, if any.
  void Finish(std::vector<ByteRange>& finished);

  // How many bytes of each stream have been fed.
  int64_t Position() const { return position_; }

 private:
  void CloseRange(std::vector<ByteRange>& finished);

  int64_t largest_merged_gap_;
  int64_t position_ = 0;
  bool open_ = false;
  int64_t start_ = 0;  // the open range's first differing byte
  int64_t end_ = 0;    // just after the open range's last differing byte
};

// The index of the first byte where the two differ, n when they are equal.
size_t FirstDifference(const char* a, const char* b, size_t n);

}  // namespace tarnwick::companions
