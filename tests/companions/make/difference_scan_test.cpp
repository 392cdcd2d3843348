// The scan that finds where two files differ: its ranges against a byte-by-byte model, the merge
// rule at its boundary, and the same ranges whatever the chunks the files arrive in.

#include "companions/make/difference_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "tests/support/row_names.h"

namespace tarnwick::companions {

// Tests a scan that is fed two equally long byte streams piece by piece and reports the ranges
// where they differ, joining two ranges when at most a set number of equal bytes lie between them.
// ModelRanges builds the expected ranges the slow way. ScanInChunks feeds the scan in pieces of a
// given size, calls Finish and checks that it counted every byte, so one case can run under many
// chunkings. Table rows pin the merge boundary, and random rounds compare the scan with the model.
// The last tests show when a range is reported and check FirstDifference.
void PrintTo(const ByteRange& range, std::ostream* os) {
  *os << "[" << range.offset << ", +" << range.length << ")";
}

namespace {

// The ranges the rule asks for, found the slow way: every differing byte, then neighbours with at
// most `gap` equal bytes between them joined.
std::vector<ByteRange> ModelRanges(const std::string& a, const std::string& b, int64_t gap) {
  std::vector<ByteRange> ranges;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    const auto at = static_cast<int64_t>(i);
    // A range ending before `at` has at - end() equal bytes after it: with {100, 1} and a
    // difference at 101 + gap that count is gap, so the range grows to length gap + 2; one byte
    // further on, a new range starts.
    if (!ranges.empty() && at - ranges.back().end() <= gap) {
      ranges.back().length = at + 1 - ranges.back().offset;
    } else {
      ranges.push_back({at, 1});
    }
  }
  return ranges;
}

std::vector<ByteRange> ScanInChunks(const std::string& a, const std::string& b, size_t chunk,
                                    int64_t gap = kLargestMergedGap) {
  DifferenceScan scan(gap);
  std::vector<ByteRange> ranges;
  for (size_t at = 0; at < a.size(); at += chunk) {
    // The last piece holds only what remains: a 1000-byte file in chunks of 64 ends with a piece
    // of 40.
    const size_t n = std::min(chunk, a.size() - at);
    scan.Feed(a.data() + at, b.data() + at, n, ranges);
  }
  // Finish reports the range still open at the end; Feed reports a range only once more than gap
  // equal bytes follow it, so a difference near the end would otherwise be lost.
  scan.Finish(ranges);
  EXPECT_EQ(scan.Position(), static_cast<int64_t>(a.size()));
  return ranges;
}

std::string WithChanges(std::string bytes, const std::vector<size_t>& positions) {
  // A byte's complement always differs from it, so each listed position differs; a position listed
  // twice is flipped back to its first value.
  for (const size_t at : positions) bytes[at] = static_cast<char>(~bytes[at]);
  return bytes;
}

struct ScanRow {
  const char* name;
  size_t size;
  std::vector<size_t> changed;
  std::vector<ByteRange> expected;
};

using tarnwick::test_support::PrintTo;

class ScanRows : public testing::TestWithParam<ScanRow> {};

TEST_P(ScanRows, GivesTheRangesInAnyChunking) {
  const ScanRow& row = GetParam();
  const std::string original(row.size, 'o');
  const std::string modified = WithChanges(original, row.changed);
  for (const size_t chunk :
       {size_t{1}, size_t{3}, size_t{64}, size_t{65}, size_t{4096}, row.size}) {
    // Skips a zero chunk, which row.size is for EmptyFiles and which would never advance the
    // feeding loop over a non-empty file.
    if (chunk == 0) continue;
    EXPECT_EQ(ScanInChunks(original, modified, chunk), row.expected) << "chunks of " << chunk;
  }
}

constexpr int64_t kGap = kLargestMergedGap;
// kSplit equal bytes are the fewest that keep two differences in separate ranges.
constexpr auto kSplit = static_cast<size_t>(kGap) + 1;

// In MergedChainLongerThanTheGap each join is measured from the range's end so far, so a chain
// grows past any single gap; the border row needs a range crossing 61440 to come out whole under
// every chunking.
INSTANTIATE_TEST_SUITE_P(
    Rows, ScanRows,
    testing::Values(
        ScanRow{"NoDifference", 1000, {}, {}}, ScanRow{"EmptyFiles", 0, {}, {}},
        ScanRow{"OneByte", 1000, {500}, {{500, 1}}},
        ScanRow{"FirstAndLastByte", 1000, {0, 999}, {{0, 1}, {999, 1}}},
        ScanRow{"OneByteFile", 1, {0}, {{0, 1}}},
        ScanRow{"AdjacentBytesMakeOneRange", 1000, {10, 11, 12}, {{10, 3}}},
        ScanRow{"GapOfTheLargestMergedSizeIsMerged", 1000, {100, 101 + kGap}, {{100, kGap + 2}}},
        ScanRow{
            "GapOneLongerSplits", 1000, {100, 100 + kSplit + 1}, {{100, 1}, {100 + kSplit + 1, 1}}},
        ScanRow{"MergedChainLongerThanTheGap", 1000, {100, 150, 200, 250, 300}, {{100, 201}}},
        ScanRow{
            "RangeAcrossTheCopyChunkBorder", 3 * 61440, {61438, 61439, 61440, 61441}, {{61438, 4}}},
        ScanRow{"RangeEndingAtTheLastByte", 300, {297, 298, 299}, {{297, 3}}}),
    tarnwick::test_support::RowName());

TEST(DifferenceScan, FilesThatDifferThroughoutAreOneRange) {
  const std::string original(100000, 'a');
  const std::string modified(100000, 'b');
  EXPECT_EQ(ScanInChunks(original, modified, 4096), (std::vector<ByteRange>{{0, 100000}}));
}

TEST(DifferenceScan, AGapOfZeroMergesOnlyAdjacentBytes) {
  const std::string original(100, 'o');
  const std::string modified = WithChanges(original, {10, 11, 13});
  // With gap 0, byte 11 follows 10 with no equal byte between them, so they join; 13 has one equal
  // byte after 11, so it starts a new range.
  EXPECT_EQ(ScanInChunks(original, modified, 7, 0), (std::vector<ByteRange>{{10, 2}, {13, 1}}));
}

TEST(DifferenceScan, MatchesTheModelOnRandomChangesAndChunks) {
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    const size_t size = 1 + random() % 5000;
    std::string original(size, '\0');
    for (char& c : original) c = static_cast<char>(random());
    std::string modified = original;
    // Clusters of changes, so that gaps near the merge limit occur often.
    const size_t changes = random() % 40;
    size_t at = random() % size;
    for (size_t i = 0; i < changes; ++i) {
      // Steps shorter than 2 * kSplit + 2 put successive changes both within and beyond merge
      // distance of each other, wrapping at the end of the file.
      at = (at + random() % (2 * kSplit + 2)) % size;
      // XOR with a value from 1 to 255 always changes the byte.
      modified[at] = static_cast<char>(modified[at] ^ static_cast<int>(1 + random() % 255));
    }
    const size_t chunk = 1 + random() % 700;
    // Every third round uses a gap from 0 to 9 instead, so the model checks other limits as well.
    const int64_t gap = round % 3 == 0 ? static_cast<int64_t>(random() % 10) : kGap;
    ASSERT_EQ(ScanInChunks(original, modified, chunk, gap), ModelRanges(original, modified, gap))
        << "round " << round << ", chunks of " << chunk << ", gap " << gap;
  }
}

TEST(DifferenceScan, ARangeFinishesAsSoonAsTheGapIsPassed) {
  const std::string original(200, 'o');
  const std::string modified = WithChanges(original, {10});
  DifferenceScan scan;
  std::vector<ByteRange> finished;
  // Feeds bytes 0 to 10 + kGap: the range {10, 1} is then followed by kGap equal bytes, so a
  // difference at 11 + kGap would still join it.
  scan.Feed(original.data(), modified.data(), 11 + kGap, finished);
  EXPECT_TRUE(finished.empty()) << "a difference at the next byte would still extend it";
  // The byte at 11 + kGap is equal, which makes the gap kGap + 1, so Feed reports the range
  // without waiting for Finish.
  scan.Feed(original.data() + 11 + kGap, modified.data() + 11 + kGap, 1, finished);
  EXPECT_EQ(finished, (std::vector<ByteRange>{{10, 1}}));
}

TEST(FirstDifference, FindsTheByteInsideAndPastTheComparedBlocks) {
  const std::string a(1000, 'x');
  for (const size_t at : {size_t{0}, size_t{255}, size_t{256}, size_t{767}, size_t{999}}) {
    EXPECT_EQ(FirstDifference(a.data(), WithChanges(a, {at}).data(), a.size()), at);
  }
  // With no difference at all, the result is the length compared.
  EXPECT_EQ(FirstDifference(a.data(), a.data(), a.size()), a.size());
}

}  // namespace
}  // namespace tarnwick::companions
