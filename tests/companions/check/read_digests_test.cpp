// The digests that the check takes from the reads that judge the entries: kept for the files the
// verification wants, from the bytes that the comparison read and the rest read after.

#include "companions/check/read_digests.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "companions/check/entry_check.h"
#include "companions/check/simulated_target.h"
#include "tests/support/distinct_bytes.h"
#include "tests/support/scratch_folder.h"

namespace tarnwick::companions {
namespace {

using test_support::ScratchFolder;

TEST(ReadDigests, KeepsOnlyWhatItExpectsOnce) {
  ReadDigests digests;
  digests.Expect("fix/0001.bin");
  digests.Expect("fix/0003.bin");
  digests.Expect("fix/0001.bin");  // named twice: the first place is the one kept
  EXPECT_TRUE(digests.Expects("fix/0001.bin"));
  EXPECT_FALSE(digests.Expects("fix/0002.bin"));
  EXPECT_NE(digests.Wanted("fix/0001.bin"), nullptr);
  EXPECT_EQ(digests.Wanted("fix/0002.bin"), nullptr);
  EXPECT_EQ(digests.VerdictFor(0, {}), std::nullopt);

  const platform::Sha256Digest made{1, 2, 3};
  digests.Keep("fix/0001.bin", made);
  digests.Keep("fix/0002.bin", made);
  EXPECT_EQ(digests.Wanted("fix/0001.bin"), nullptr);
  EXPECT_EQ(digests.VerdictFor(0, made), SumVerdict::Matches);
  EXPECT_EQ(digests.VerdictFor(0, {}), SumVerdict::Changed);
  EXPECT_EQ(digests.VerdictFor(2, made), std::nullopt);
  EXPECT_EQ(digests.VerdictFor(3, made), std::nullopt);

  // A device or a pipe in a data file's place.
  digests.Keep("fix/0003.bin", std::nullopt);
  EXPECT_EQ(digests.VerdictFor(1, {}), SumVerdict::Changed);
}

// The comparison stops at the data file's first difference from the target, and the undo data
// file's is read whole: both digests are of every byte all the same.
TEST(CheckEntry, TakesTheDigestsOfTheDataFilesItOpens) {
  ScratchFolder scratch;
  const std::string original = test_support::DistinctBytes(3 * kHashChunkSize, 1);
  std::string modified = original;
  modified[1] = static_cast<char>(~modified[1]);
  BinaryFile target = BinaryFile::OpenSharedForReading(scratch.Write("target.bin", original));
  SimulatedTarget simulated(target);
  const ListEntry entry{
      .line = 2, .offset_line = "0", .data_file_name = scratch.Write("data.bin", modified)};
  const std::optional<ListEntry> undo = ListEntry{
      .line = 2, .offset_line = "0", .data_file_name = scratch.Write("undo.bin", original)};
  ReadDigests digests;
  digests.Expect(entry.data_file_name);
  digests.Expect(undo->data_file_name);

  const EntryFinding finding =
      CheckEntry(entry, simulated, target.Size(), {true, undo}, {}, &digests);
  EXPECT_EQ(finding.verdict, Verdict::Original) << finding.words;
  EXPECT_EQ(digests.VerdictFor(0, HashFile(entry.data_file_name)), SumVerdict::Matches);
  EXPECT_EQ(digests.VerdictFor(1, HashFile(undo->data_file_name)), SumVerdict::Matches);
}

// Data files that are opened but not compared: past the target's end, and empty.
TEST(CheckEntry, TakesTheDigestsOfDataFilesThatMoveNothing) {
  ScratchFolder scratch;
  BinaryFile target = BinaryFile::OpenSharedForReading(scratch.Write("target.bin", "0123456789"));
  SimulatedTarget simulated(target);
  for (const auto& [offset, bytes] : {std::pair{"8", "abc"}, std::pair{"3", ""}}) {
    const ListEntry entry{.line = 2,
                          .offset_line = offset,
                          .data_file_name = scratch.Write(std::string(offset) + ".bin", bytes)};
    ReadDigests digests;
    digests.Expect(entry.data_file_name);
    CheckEntry(entry, simulated, target.Size(), {false, std::nullopt}, {}, &digests);
    EXPECT_EQ(digests.VerdictFor(0, HashFile(entry.data_file_name)), SumVerdict::Matches) << offset;
  }
}

}  // namespace
}  // namespace tarnwick::companions
