// tarnwick-check against what tarnwick then does: entries that write over one another, checks
// before and after a run, files held shared, lists from pipes, an undo list of another length,
// a target that the run cannot write, and a list run from the wrong folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/companions/companion_runs.h"
#include "tests/e2e/harness.h"
#include "tests/support/row_names.h"

namespace tarnwick::e2e {
namespace {

// A 256-byte target of zeros.
void WriteTarget(const Scratch& scratch) { scratch.Write("target.bin", std::string(256, '\0')); }

// The lists here are written by hand, without a checksum file: the rows are about the entries,
// so the check is told not to look for one.
std::vector<std::string> WithoutSums(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "--no-sums");
  return arguments;
}

Outcome CheckEntries(const Scratch& scratch, const std::vector<std::string>& arguments,
                     const std::string& folder = "") {
  return RunCheck(scratch, WithoutSums(arguments), folder);
}

Outcome CheckWithInput(const Scratch& scratch, const std::vector<std::string>& arguments,
                       const std::string& input) {
  return RunProgram(scratch, {.arguments = WithoutSums(arguments),
                              .input = input,
                              .input_channel = Channel::Pipe,
                              .program = CheckProgramPath()});
}

TEST(OverlappingEntries, ALaterEntryThatRestoresLeavesTheTargetAsItIs) {
  Scratch scratch;
  WriteTarget(scratch);
  scratch.Write("ab.bin", "AB");
  scratch.Write("zeros.bin", std::string(2, '\0'));
  scratch.Write("list.txt", "256\n16\nab.bin\n16\nzeros.bin\n");
  const Outcome check = CheckEntries(scratch, {"target.bin", "list.txt"});
  EXPECT_EQ(SplitLines(check.output),
            (std::vector<std::string>{
                "line 2: offset 16, \"ab.bin\", 2 bytes: differs; the run writes \"OK: Patched at "
                "offset 16; bytes: 2\"",
                "line 4: offset 16, \"zeros.bin\", 2 bytes: differs; the run writes \"OK: Patched "
                "at offset 16; bytes: 2\"",
                "target: 256 bytes, as the list declares", "outcome: already patched"}));
  EXPECT_EQ(check.exit_status, 0);

  const Outcome run = RunTarnwick(scratch, {"target.bin", "list.txt"});
  EXPECT_EQ(LastLine(run.output), "Successfully patched!");
  EXPECT_EQ(scratch.Read("target.bin"), std::string(256, '\0'));
}

TEST(OverlappingEntries, AfterTheRunTheCheckSaysAlreadyPatched) {
  Scratch scratch;
  WriteTarget(scratch);
  scratch.Write("ab.bin", "AB");
  scratch.Write("c.bin", "C");
  // The second entry changes a byte of the first: the first entry's bytes never stay whole.
  scratch.Write("list.txt", "256\n16\nab.bin\n17\nc.bin\n");
  const Outcome before = CheckEntries(scratch, {"target.bin", "list.txt"});
  EXPECT_EQ(LastLine(before.output), "outcome: would patch");
  EXPECT_EQ(before.exit_status, 1);

  EXPECT_EQ(LastLine(RunTarnwick(scratch, {"target.bin", "list.txt"}).output),
            "Successfully patched!");
  const Outcome after = CheckEntries(scratch, {"target.bin", "list.txt"});
  EXPECT_EQ(SplitLines(after.output).at(0),
            "line 2: offset 16, \"ab.bin\", 2 bytes: differs; the run writes \"OK: Patched at "
            "offset 16; bytes: 2\"");
  EXPECT_EQ(LastLine(after.output), "outcome: already patched") << after.output;
  EXPECT_EQ(after.exit_status, 0);
}

// --- Files held shared -------------------------------------------------------------------------

TEST(SharedHold, TheSameFileMayBeNamedTwice) {
  Scratch scratch;
  WriteTarget(scratch);
  scratch.Write("ab.bin", "AB");
  scratch.Write("list.txt", "256\n16\nab.bin\n");
  const Outcome check = CheckEntries(scratch, {"target.bin", "list.txt", "list.txt"});
  EXPECT_EQ(check.error, "");
  EXPECT_EQ(LastLine(check.output), "outcome: not this version");
  EXPECT_EQ(check.exit_status, 2);
}

TEST(SharedHold, AFileThatTheRunHoldsIsReportedAsHeld) {
  Scratch scratch;
  WriteTarget(scratch);
  scratch.Write("ab.bin", "AB");
  scratch.Write("list.txt", "256\n16\nab.bin\n32\nab.bin\n");
  const HeldFile held(scratch / "ab.bin");
  const Outcome check = CheckEntries(scratch, {"target.bin", "list.txt"});
  const std::vector<std::string> lines = SplitLines(check.output);
  ASSERT_GE(lines.size(), 2u) << check.output;
  EXPECT_TRUE(
      lines[0].starts_with("line 2: offset 16, \"ab.bin\": cannot be read (held by "
                           "another program: "))
      << lines[0];
  EXPECT_TRUE(lines[0].ends_with("); the run would end with \"FATAL ERROR!\"")) << lines[0];
  EXPECT_EQ(lines[1], "line 2: the run would end here; it reads no entry after it");
  EXPECT_EQ(check.exit_status, 2);
  EXPECT_EQ(RunTarnwick(scratch, {"target.bin", "list.txt"}).output, Lines({"FATAL ERROR!"}));
}

// A target that a run (or any exclusive holder) keeps is named as held, not only by the system's
// words for a lock that could not be taken.
TEST(SharedHold, ATargetThatARunHoldsIsReportedAsHeld) {
  Scratch scratch;
  WriteTarget(scratch);
  scratch.Write("ab.bin", "AB");
  scratch.Write("list.txt", "256\n16\nab.bin\n");
  const HeldFile held(scratch / "target.bin");
  const Outcome check = CheckEntries(scratch, {"target.bin", "list.txt"});
  EXPECT_TRUE(check.error.starts_with(
      "tarnwick-check: target.bin: cannot open it for reading: held by another program: "))
      << check.error;
  EXPECT_EQ(check.exit_status, 2);
}

// The run holds the target for exclusive use and the list shared: a data file that is either,
// under any name, cannot be opened by the run.
TEST(SharedHold, ADataFileThatTheRunHoldsItselfEndsTheRun) {
  for (const char* data_file : {"target.bin", "./list.txt"}) {
    Scratch scratch;
    WriteTarget(scratch);
    scratch.Write("list.txt", "256\n16\n" + std::string(data_file) + "\n");
    const Outcome check = CheckEntries(scratch, {"target.bin", "list.txt"});
    const std::vector<std::string> lines = SplitLines(check.output);
    ASSERT_GE(lines.size(), 1u) << check.output;
    EXPECT_TRUE(lines[0].ends_with(std::string("cannot be opened by the run: it is the ") +
                                   (data_file[0] == 't' ? "target" : "list") +
                                   " itself; the run would end with \"FATAL ERROR!\""))
        << lines[0];
    EXPECT_EQ(check.exit_status, 2);
    EXPECT_EQ(RunTarnwick(scratch, {"target.bin", "list.txt"}).output, Lines({"FATAL ERROR!"}));
  }
}

// --- Lists from pipes ----------------------------------------------------------------------------

TEST(ListFromAPipe, NamesItsCtrlZWithItsLine) {
  TARNWICK_LINUX_ONLY("the list is /dev/stdin");
  Scratch scratch;
  WriteTarget(scratch);
  scratch.Write("ab.bin", "AB");
  const Outcome check = CheckWithInput(scratch, {"target.bin", "/dev/stdin"},
                                       "256\r\n16\r\nab.bin\r\n\x1a"
                                       "20\r\nmissing.bin\r\n");
  const std::vector<std::string> lines = SplitLines(check.output);
  ASSERT_GE(lines.size(), 2u) << check.output;
  EXPECT_EQ(lines[1],
            "line 4: a Ctrl-Z ends the list here; the run never reads the 17 bytes after it");
  EXPECT_EQ(LastLine(check.output), "outcome: would patch");
}

// Made from two versions: the first entry's bytes 'A', the second's 'B'; originals zeros.
void WritePatchSet(const Scratch& scratch) {
  scratch.Write("fix/1.bin", "A");
  scratch.Write("fix/2.bin", "B");
  scratch.Write("fix.undo/1.bin", std::string(1, '\0'));
  scratch.Write("fix.undo/2.bin", std::string(1, '\0'));
  scratch.Write("fix.txt", "256\r\n16\r\nfix/1.bin\r\n32\r\nfix/2.bin\r\n");
  scratch.Write("fix.undo.txt", "256\r\n16\r\nfix.undo/1.bin\r\n32\r\nfix.undo/2.bin\r\n");
}

TEST(UndoListOfAnotherLength, ALongerOnePairsAsFarAsTheListGoes) {
  TARNWICK_LINUX_ONLY("the list is /dev/stdin");
  Scratch scratch;
  WriteTarget(scratch);
  WritePatchSet(scratch);
  // As the manual page has it: <(head -n 3 fix.txt), the first entry alone.
  const Outcome check = CheckWithInput(scratch, {"target.bin", "/dev/stdin", "fix.undo.txt"},
                                       "256\r\n16\r\nfix/1.bin\r\n");
  EXPECT_EQ(SplitLines(check.output),
            (std::vector<std::string>{
                "line 2: offset 16, \"fix/1.bin\", 1 byte: original; the run writes \"OK: Patched "
                "at offset 16; bytes: 1\"",
                "target: 256 bytes, as the list declares", "outcome: would patch"}));
  EXPECT_EQ(check.exit_status, 1);
  EXPECT_EQ(check.error, "");
}

struct ShortUndoRow {
  const char* name;
  std::string target_bytes_at_16;
  std::string last_line;
  int status;
};

using tarnwick::test_support::PrintTo;

class ShortUndoRows : public ::testing::TestWithParam<ShortUndoRow> {};

TEST_P(ShortUndoRows, PairAsFarAsTheyGoAndPromiseNoVersion) {
  const ShortUndoRow& row = GetParam();
  Scratch scratch;
  std::string target(256, '\0');
  target.replace(16, 1, row.target_bytes_at_16);
  scratch.Write("target.bin", target);
  WritePatchSet(scratch);
  scratch.Write("short.undo.txt", "256\r\n16\r\nfix.undo/1.bin\r\n");
  const Outcome check = CheckEntries(scratch, {"target.bin", "fix.txt", "short.undo.txt"});
  const std::vector<std::string> lines = SplitLines(check.output);
  ASSERT_EQ(lines.size(), 5u) << check.output;
  EXPECT_EQ(lines[1],
            "line 4: offset 32, \"fix/2.bin\", 1 byte: differs; the run writes \"OK: Patched at "
            "offset 32; bytes: 1\"");
  EXPECT_EQ(lines[2],
            "short.undo.txt: ends before line 4 of the list; 1 entry after it told without it, "
            "so the version cannot be promised");
  EXPECT_EQ(lines[4], row.last_line);
  EXPECT_EQ(check.exit_status, row.status);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, ShortUndoRows,
    ::testing::Values(ShortUndoRow{"PairedEntryOriginal", std::string(1, '\0'),
                                   "outcome: would patch", 1},
                      ShortUndoRow{"PairedEntryPatched", "A",
                                   "outcome: cannot tell the version: the undo list ends before "
                                   "the list, and the target is partly patched",
                                   2}),
    tarnwick::test_support::RowName());

// --- Where the run would fail for a reason the list cannot show --------------------------------

// A read-only file: for Linux, run as a user who may not write it; for Windows, the read-only
// attribute, which Wine gives a file that nobody may write.
TEST(ReadOnlyTarget, IsARunThatEndsWithTargetFileOpenError) {
  const bool unprivileged = !ProgramIsWindows();
  if (unprivileged && !CanRunUnprivileged()) GTEST_SKIP() << "needs root, to run as nobody";
  Scratch scratch;
  WriteTarget(scratch);
  scratch.Write("ab.bin", "AB");
  scratch.Write("list.txt", "256\n16\nab.bin\n");
  std::filesystem::permissions(scratch / "target.bin", std::filesystem::perms::owner_read |
                                                           std::filesystem::perms::group_read |
                                                           std::filesystem::perms::others_read);
  const Outcome check = RunProgram(scratch, {.arguments = WithoutSums({"target.bin", "list.txt"}),
                                             .program = CheckProgramPath(),
                                             .unprivileged = unprivileged});
  const std::vector<std::string> lines = SplitLines(check.output);
  ASSERT_EQ(lines.size(), 4u) << check.output << check.error;
  EXPECT_TRUE(lines[2].starts_with("target: cannot be opened for writing (")) << lines[2];
  EXPECT_TRUE(lines[2].ends_with("); the run would say \"Target file open error!\"")) << lines[2];
  EXPECT_EQ(lines[3],
            "outcome: target not writable: the run would say \"Target file open error!\"");
  EXPECT_EQ(check.exit_status, 2);
  // Wine, run by root as here, opens a read-only file for writing all the same, where Windows
  // refuses it; tarnwick's own read-only rows are Linux's alone for that reason.
  if (!unprivileged) return;
  const Outcome run =
      RunProgram(scratch, {.arguments = {"target.bin", "list.txt"}, .unprivileged = unprivileged});
  EXPECT_EQ(run.output, Lines({"Target file open error!"}));
}

TEST(RunFromTheWrongFolder, NamesTheListsFolder) {
  Scratch scratch;
  WriteTarget(scratch);
  scratch.Write("out/fix/1.bin", "A");
  scratch.Write("out/fix/2.bin", "B");
  scratch.Write("out/fix.txt", "256\n16\nfix/1.bin\n32\nfix/2.bin\n");
  const Outcome check = CheckEntries(scratch, {"target.bin", "out/fix.txt"});
  const std::vector<std::string> lines = SplitLines(check.output);
  ASSERT_EQ(lines.size(), 5u) << check.output;
  EXPECT_EQ(lines[2],
            "the list's folder \"out/\" holds 2 of the 2 data files missing here: run from there "
            "(cd out/), since a run looks names up from the current folder");
  EXPECT_EQ(check.exit_status, 2);
}

}  // namespace
}  // namespace tarnwick::e2e
