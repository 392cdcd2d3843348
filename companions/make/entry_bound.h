#pragma once

#include <cstdint>
#include <functional>
#include <queue>
#include <vector>

#include "companions/make/difference_scan.h"

namespace tarnwick::companions {

// At most this many entries by default: every data folder then stays within what a FAT32 folder
// holds (65,534 directory entries, two for each lower-case name that is not 8.3), so that a set
// can be carried on a USB stick.
constexpr int64_t kDefaultMostEntries = 32000;

// Watches the ranges of one scan, in order, against a bound on the entries of a set. Where there
// are more ranges than the bound, tells how wide a gap must merge for the set to fit: the gaps
// merge smallest first, and all gaps of one width together. Holds the widest gaps seen, as many as
// the bound, and nothing else.
class EntryBound {
 public:
  explicit EntryBound(int64_t most_entries) : most_entries_(most_entries) {}

  void Add(const ByteRange& range);

  int64_t MostEntries() const { return most_entries_; }
  int64_t Ranges() const { return ranges_; }
  bool Exceeded() const { return ranges_ > most_entries_; }

  // Where Exceeded: the widest gap that must merge. A scan that merges ranges at most this many
  // equal bytes apart gives at most MostEntries entries, since only the gaps wider than this one
  // still divide ranges, and there are fewer than MostEntries of them.
  int64_t WidestGapToMerge() const { return widest_gaps_.top(); }

  // Whether the ranges found in the first `done` bytes of `size`, at that rate, would pass the
  // bound by the end: so that a make can stop writing entries it would throw away. Says nothing
  // before the scan has passed a sixty-fourth of the files, where a guess would be too rough.
  bool LikelyExceeded(int64_t done, int64_t size) const;

 private:
  int64_t most_entries_;
  int64_t ranges_ = 0;
  int64_t last_end_ = 0;
  // The widest gaps so far, the narrowest of them on top.
  std::priority_queue<int64_t, std::vector<int64_t>, std::greater<>> widest_gaps_;
};

}  // namespace tarnwick::companions
