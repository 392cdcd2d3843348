// The bound on a set's entries: how wide a gap must merge, and that the scan with that gap gives a
// set within the bound, and one gap narrower does not.

#include "companions/make/entry_bound.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "companions/make/difference_scan.h"

namespace tarnwick::companions {
namespace {

std::vector<ByteRange> Ranges(const std::string& original, const std::string& modified,
                              int64_t largest_merged_gap) {
  DifferenceScan scan(largest_merged_gap);
  std::vector<ByteRange> ranges;
  scan.Feed(original.data(), modified.data(), original.size(), ranges);
  scan.Finish(ranges);
  return ranges;
}

EntryBound Bounded(const std::vector<ByteRange>& ranges, int64_t most) {
  EntryBound bound(most);
  for (const ByteRange& range : ranges) bound.Add(range);
  return bound;
}

struct BoundRow {
  std::vector<ByteRange> ranges;
  int64_t most;
  bool exceeded;
  int64_t widest_gap;  // where exceeded
};

TEST(EntryBound, TellsTheWidestGapThatMustMerge) {
  // Gaps between the ranges below: 100, 300, 70, 300.
  const std::vector<ByteRange> ranges = {{0, 1}, {101, 5}, {406, 1}, {477, 2}, {779, 1}};
  const BoundRow rows[] = {
      {ranges, 5, false, 0},   {ranges, 100, false, 0},
      {ranges, 4, true, 70},   // the narrowest gap merges
      {ranges, 3, true, 100},  // then the next
      {ranges, 2, true, 300},  // two gaps of one width merge together: one entry
      {ranges, 1, true, 300},  {{}, 1, false, 0},
      {{{5, 1}}, 1, false, 0},
  };
  for (const BoundRow& row : rows) {
    const EntryBound bound = Bounded(row.ranges, row.most);
    EXPECT_EQ(bound.Exceeded(), row.exceeded) << row.most;
    if (row.exceeded) {
      EXPECT_EQ(bound.WidestGapToMerge(), row.widest_gap) << row.most;
    }
  }
}

TEST(EntryBound, TheWidenedScanFitsAndOneGapLessDoesNot) {
  std::mt19937 random(17);
  const std::string original(200000, 'a');
  for (int round = 0; round < 20; ++round) {
    std::string modified = original;
    std::uniform_int_distribution<size_t> at(0, original.size() - 1);
    for (int i = 0; i < 2000; ++i) modified[at(random)] = 'b';
    const std::vector<ByteRange> ranges = Ranges(original, modified, kLargestMergedGap);
    const int64_t most = 1 + round * 37;
    const EntryBound bound = Bounded(ranges, most);
    ASSERT_TRUE(bound.Exceeded()) << ranges.size();
    const int64_t gap = bound.WidestGapToMerge();
    EXPECT_LE(static_cast<int64_t>(Ranges(original, modified, gap).size()), most);
    EXPECT_GT(static_cast<int64_t>(Ranges(original, modified, gap - 1).size()), most);
  }
}

TEST(EntryBound, GuessesFromTheRateOnceASixtyFourthIsScanned) {
  EntryBound bound(100);
  for (int64_t i = 0; i < 10; ++i) bound.Add({i * 1000, 1});
  // 10 ranges in the first 10,000 bytes: 1,000 at that rate over 1,000,000 bytes, 100 over 100,000.
  EXPECT_FALSE(bound.LikelyExceeded(10000, 1000000)) << "less than a sixty-fourth scanned";
  EXPECT_TRUE(bound.LikelyExceeded(16000, 1000000));
  EXPECT_FALSE(bound.LikelyExceeded(10000, 100000));
  EXPECT_FALSE(bound.LikelyExceeded(0, 0));
  for (int64_t i = 10; i < 101; ++i) bound.Add({i * 1000, 1});
  EXPECT_TRUE(bound.LikelyExceeded(1, INT64_MAX)) << "exceeded already";
}

}  // namespace
}  // namespace tarnwick::companions
