#include "companions/make/difference_scan.h"

#include <cstring>

namespace tarnwick::companions {
namespace {

// The index of the first byte where the two are equal, n when they differ throughout.
size_t FirstEquality(const char* a, const char* b, size_t n) {
  size_t i = 0;
  while (i < n && a[i] != b[i]) ++i;
  return i;
}

}  // namespace

size_t FirstDifference(const char* a, const char* b, size_t n) {
  // Equal stretches are the common case: memcmp passes over them many bytes a step, and the
  // byte loop only looks inside the block that holds the difference.
  constexpr size_t kBlock = 256;
  size_t i = 0;
  while (n - i >= kBlock && std::memcmp(a + i, b + i, kBlock) == 0) i += kBlock;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

void DifferenceScan::Feed(const char* original, const char* modified, size_t n,
                          std::vector<ByteRange>& finished) {
  size_t i = 0;
  while (i < n) {
    const size_t next = i + FirstDifference(original + i, modified + i, n - i);
    const int64_t at = position_ + static_cast<int64_t>(next);
    if (open_ && at - end_ > largest_merged_gap_) CloseRange(finished);
    if (next == n) break;
    if (!open_) {
      open_ = true;
      start_ = at;
    }
    i = next + 1;
    i += FirstEquality(original + i, modified + i, n - i);
    end_ = position_ + static_cast<int64_t>(i);
  }
  position_ += static_cast<int64_t>(n);
}

void DifferenceScan::Finish(std::vector<ByteRange>& finished) {
  if (open_) CloseRange(finished);
}

void DifferenceScan::CloseRange(std::vector<ByteRange>& finished) {
  finished.push_back({start_, end_ - start_});
  open_ = false;
}

}  // namespace tarnwick::companions
