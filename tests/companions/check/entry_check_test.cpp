// What the check says of one entry, taken in the run's order, against real files; and the
// entry's line.

#include "companions/check/entry_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "companions/check/simulated_target.h"
#include "tests/support/row_names.h"
#include "tests/support/scratch_folder.h"

namespace tarnwick::companions {
namespace {

using test_support::ScratchFolder;

// Largest offset an entry can name. With one data byte its row expects PastEnd, the same verdict
// as an offset one byte past the 10-byte target.
constexpr int64_t kTop = std::numeric_limits<int64_t>::max();

// One case for CheckEntry: the entry's offset and data, the verdict and pairing expected, and an
// optional undo side. Rows that stop after the verdict leave the defaults: no undo list, with an
// entry that would pair.
struct EntryRow {
  const char* name;
  int64_t offset;
  std::optional<std::string> data;  // none: no data file
  Verdict verdict;
  // Passed as the first half of CheckEntry's undo argument: whether the run is told of an undo
  // list at all. It is distinct from undo_entry, which says whether that list still has an entry
  // here.
  bool with_undo = false;
  std::optional<std::string> undo_data;  // the undo entry's data file; none: absent
  int64_t undo_offset = -1;              // -1: the entry's own offset
  bool undo_entry = true;                // false: the undo list has ended
  bool paired = false;                   // the undo list's entry pairs with it
};

using tarnwick::test_support::PrintTo;

class EntryRows : public ::testing::TestWithParam<EntryRow> {};

// The target: 10 bytes, "0123456789".
TEST_P(EntryRows, FollowTheRunsSteps) {
  // Rows are named by RowName, so a failure names the row's case.
  const EntryRow& row = GetParam();
  ScratchFolder scratch;
  // Opened only for reading; the SimulatedTarget over it stands for the bytes the run would leave,
  // so a check never changes the target file.
  BinaryFile target = BinaryFile::OpenSharedForReading(scratch.Write("target.bin", "0123456789"));
  SimulatedTarget simulated(target);
  // The offset goes in as decimal text, because the check reads offset_line itself. The data
  // file's name is set even when no file is written, which is how the Missing row points at an
  // absent file.
  ListEntry entry{
      .line = 2, .offset_line = std::to_string(row.offset), .data_file_name = scratch / "data.bin"};
  if (row.data) scratch.Write("data.bin", *row.data);
  std::optional<ListEntry> undo;
  if (row.undo_entry) {
    // An undo offset of -1 takes the entry's own. UndoAtAnotherOffset uses 4 against the entry's
    // 3, and the pair is refused as UndoUnpaired.
    const int64_t offset = row.undo_offset < 0 ? row.offset : row.undo_offset;
    undo = ListEntry{
        .line = 2, .offset_line = std::to_string(offset), .data_file_name = scratch / "undo.bin"};
    if (row.undo_data) scratch.Write("undo.bin", *row.undo_data);
  }
  // 10 is the size of "0123456789"; the pair is whether there is an undo list and its entry at
  // this point.
  const EntryFinding finding = CheckEntry(entry, simulated, 10, {row.with_undo, undo});
  EXPECT_EQ(finding.verdict, row.verdict) << finding.words;
  EXPECT_EQ(finding.paired, row.paired) << finding.words;
}

// Against "0123456789": offset 7 with "789" ends exactly at byte 10 and is Applied, while offset 8
// with "abc" reaches 11 and is PastEnd. Empty data at offset 10 is Empty, at 11 PastEnd. Where the
// data and undo data both match, Applied wins. Undo data of 4 bytes against 3 does not pair. A
// Negative entry never looks at its undo side.
INSTANTIATE_TEST_SUITE_P(
    Entries, EntryRows,
    ::testing::Values(
        EntryRow{"Applied", 3, "345", Verdict::Applied},
        EntryRow{"AppliedUpToTheLastByte", 7, "789", Verdict::Applied},
        EntryRow{"DiffersWithoutUndo", 3, "abc", Verdict::Differs},
        EntryRow{"Original", 3, "abc", Verdict::Original, true, "345", -1, true, true},
        EntryRow{"DiffersFromBoth", 3, "abc", Verdict::NotOriginal, true, "xyz", -1, true, true},
        EntryRow{"AppliedWinsWhereBothMatch", 3, "345", Verdict::Applied, true, "345", -1, true,
                 true},
        EntryRow{"Negative", -1, "abc", Verdict::Negative},
        EntryRow{"Missing", 3, std::nullopt, Verdict::Missing},
        EntryRow{"OneBytePastTheEnd", 8, "abc", Verdict::PastEnd},
        EntryRow{"OffsetAtTheTopOfTheRange", kTop, "a", Verdict::PastEnd},
        EntryRow{"EmptyAtTheEnd", 10, "", Verdict::Empty},
        EntryRow{"EmptyPastTheEnd", 11, "", Verdict::PastEnd},
        EntryRow{"UndoAtAnotherOffset", 3, "abc", Verdict::UndoUnpaired, true, "345", 4},
        EntryRow{"UndoDataMissing", 3, "abc", Verdict::UndoUnpaired, true, std::nullopt},
        EntryRow{"UndoDataOfAnotherSize", 3, "abc", Verdict::UndoUnpaired, true, "3456"},
        EntryRow{"UndoListEndedToldWithoutIt", 3, "abc", Verdict::Differs, true, "345", -1, false},
        EntryRow{"UndoNotLookedAtForASkippedEntry", -1, "abc", Verdict::Negative, true,
                 std::nullopt, -1, false}),
    tarnwick::test_support::RowName());

// A parsed offset is shown as its number ("0x10" becomes 16), and an unparsed one as the line
// quoted with escapes ("\t" and "\x1B" in upper-case hex). The name is always quoted, with inner
// quotes escaped. The byte count takes "byte" for 1, and a skipped entry shows none.
TEST(EntryLine, ShowsTheOffsetAsReadOrTheLineQuoted) {
  const EntryFinding applied{
      .verdict = Verdict::Applied, .offset = 16, .data_size = 3, .words = "applied already"};
  EXPECT_EQ(EntryLine({.line = 4, .offset_line = "0x10", .data_file_name = "a b.bin"}, applied),
            "line 4: offset 16, \"a b.bin\", 3 bytes: applied already");
  const EntryFinding skipped{.verdict = Verdict::NotANumber, .words = "skipped"};
  EXPECT_EQ(
      EntryLine({.line = 6, .offset_line = "\t1\x1b", .data_file_name = "\"q\".bin"}, skipped),
      "line 6: offset \"\\t1\\x1B\", \"\\\"q\\\".bin\": skipped");
  const EntryFinding one{
      .verdict = Verdict::Applied, .offset = 0, .data_size = 1, .words = "applied already"};
  EXPECT_EQ(EntryLine({.line = 2, .offset_line = "0", .data_file_name = "x"}, one),
            "line 2: offset 0, \"x\", 1 byte: applied already");
}

// The line quotes what the run itself would write for the entry, spelled where the run spells it.
TEST(CheckEntry, QuotesTheRunsLine) {
  ScratchFolder scratch;
  BinaryFile target = BinaryFile::OpenSharedForReading(scratch.Write("target.bin", "0123456789"));
  SimulatedTarget simulated(target);
  scratch.Write("data.bin", "abc");
  scratch.Write("empty.bin", "");
  // No undo list and no undo entry, so the words speak only of the data file.
  const std::optional<ListEntry> no_undo;
  const auto words = [&](const std::string& offset, const std::string& name) {
    return CheckEntry({.line = 2, .offset_line = offset, .data_file_name = name}, simulated, 10,
                      {false, no_undo})
        .words;
  };
  // "abc" at 3 differs from "345", so the run would patch, and the words quote its OK line with
  // the decimal offset.
  EXPECT_EQ(words("3", scratch / "data.bin"),
            "differs; the run writes \"OK: Patched at offset 3; bytes: 3\"");
  // 9 + 3 = 12 reaches past the 10 bytes, and the words give the size.
  EXPECT_EQ(words("9", scratch / "data.bin"),
            "past the target's end (10 bytes); the run writes \"ERROR: an offset too big!\"");
  EXPECT_EQ(words("10", scratch / "empty.bin"),
            "empty; the run writes \"SKIP: offset 10; bytes: 0\" and moves nothing");
  EXPECT_EQ(words("1", scratch / "none.bin"),
            "data file missing; the run writes \"ERROR: a data file does not exist!\"");
  // A folder is no data file for the run.
  EXPECT_EQ(words("1", scratch.path().string()),
            "data file missing; the run writes \"ERROR: a data file does not exist!\"");
}

}  // namespace
}  // namespace tarnwick::companions
