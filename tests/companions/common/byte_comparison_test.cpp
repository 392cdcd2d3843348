// The comparison of a stretch of one file with other files: which are equal, over chunk borders.

#include "companions/common/byte_comparison.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "base/failure.h"
#include "tests/support/distinct_bytes.h"
#include "tests/support/scratch_folder.h"

namespace tarnwick::companions {
namespace {

using test_support::DistinctBytes;
using test_support::ScratchFolder;

constexpr size_t kSize = 700 * 1024;  // more than two comparison chunks

class MatchStretchTest : public ::testing::Test {
 protected:
  MatchStretchTest() { scratch_.Write("source.bin", source_); }

  // A file holding the source's bytes from `offset` on, `n` of them, one byte changed at `flip`
  // (none where flip is npos).
  BinaryFile Candidate(const std::string& name, size_t offset, size_t n, size_t flip) {
    std::string bytes = source_.substr(offset, n);
    if (flip != std::string::npos) bytes[flip] = static_cast<char>(~bytes[flip]);
    return BinaryFile::OpenForReading(scratch_.Write(name, bytes));
  }

  ScratchFolder scratch_;
  std::string source_ = DistinctBytes(kSize, 5);
};

TEST_F(MatchStretchTest, TellsEachCandidateApart) {
  BinaryFile source = BinaryFile::OpenForReading(scratch_ / "source.bin");
  const size_t offset = 1000;
  const size_t n = kSize - 2000;
  for (const size_t flip : {size_t{0}, size_t{256 * 1024 - 1}, size_t{256 * 1024}, n - 1}) {
    BinaryFile equal = Candidate("equal.bin", offset, n, std::string::npos);
    BinaryFile differing = Candidate("differing.bin", offset, n, flip);
    const std::array<BinaryFile*, 2> both = {&differing, &equal};
    const StretchMatch match =
        MatchStretch(source, static_cast<int64_t>(offset), both, static_cast<int64_t>(n));
    EXPECT_FALSE(match[0]) << "a difference at byte " << flip;
    EXPECT_TRUE(match[1]) << "with a difference at byte " << flip << " in the other";
  }
}

TEST_F(MatchStretchTest, ComparesFromTheOffsetAndOnlyTheLength) {
  BinaryFile source = BinaryFile::OpenForReading(scratch_ / "source.bin");
  // The candidate is longer than the stretch, and differs only past it.
  BinaryFile candidate = Candidate("candidate.bin", 5, 100, 50);
  const std::array<BinaryFile*, 1> one = {&candidate};
  EXPECT_TRUE(MatchStretch(source, 5, one, 50)[0]);
  EXPECT_FALSE(MatchStretch(source, 5, one, 51)[0]);
  EXPECT_FALSE(MatchStretch(source, 6, one, 10)[0]);
}

TEST_F(MatchStretchTest, RaisesWhereTheSourceEndsTooSoon) {
  BinaryFile source = BinaryFile::OpenForReading(scratch_ / "source.bin");
  BinaryFile candidate = Candidate("candidate.bin", kSize - 10, 10, std::string::npos);
  const std::array<BinaryFile*, 1> one = {&candidate};
  EXPECT_THROW(MatchStretch(source, kSize - 5, one, 10), IoFailure);
}

}  // namespace
}  // namespace tarnwick::companions
