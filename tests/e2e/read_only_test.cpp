// Read-only targets, data files and folders, with the program run as an unprivileged user (the
// system lets the superuser write to any file): each direction asks only for the access it needs.

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/support/row_names.h"

namespace tarnwick::e2e {
namespace {

namespace fs = std::filesystem;

// Every class (owner, group, others) gets the same read bits, so the outcome does not depend on
// which class the unprivileged user falls into; no class gets a write bit.
constexpr fs::perms kReadOnly =
    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
// Adds the write bit for all three classes to kReadOnly.
constexpr fs::perms kWritable =
    kReadOnly | fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;

// Which way the three bytes at offset 16 went; Nothing means target.bin and fix.bin both still
// hold what the test wrote.
enum class Moved { Nothing, DataIntoTarget, TargetIntoData };

// One run's setup and its expected result.
struct ReadOnlyRow {
  // Shown as the test's name through RowName and PrintTo.
  const char* name;
  // True adds the "reverse" argument.
  bool reverse;
  // True gives target.bin kReadOnly instead of kWritable.
  bool target_read_only;
  // True gives fix.bin kReadOnly instead of kWritable.
  bool data_read_only;
  // Expected standard output, one string a line, before Lines() joins them.
  std::vector<std::string> lines;
  // Decides which of the two files the test expects to have changed.
  Moved moved;
};

// Rows show as their names in test output.
using tarnwick::test_support::PrintTo;

class ReadOnlyRows : public ::testing::TestWithParam<ReadOnlyRow> {};

// Forward copies from the data file into the target, and reverse copies from the target into the
// data file. The rows show that a read-only target stops only forward, and a read-only data file
// stops only reverse. Every row, failing ones included, exits with status 0 and writes nothing to
// standard error.
TEST_P(ReadOnlyRows, EachDirectionAsksOnlyForTheAccessItNeeds) {
  TARNWICK_LINUX_ONLY("runs as another user");
  // Running the program as another user needs root, so without it the test skips rather than
  // fails.
  if (!CanRunUnprivileged()) GTEST_SKIP() << "runs as an unprivileged user need root";
  const ReadOnlyRow& row = GetParam();
  Scratch scratch;
  const std::string program = CopyProgram(scratch, "bin/tarnwick");
  // 100 bytes, the size the list's first line declares.
  const std::string target = DistinctBytes(100, 1);
  scratch.Write("target.bin", target);
  // Declared size 100, then one entry: offset 16, data file fix.bin.
  scratch.Write("list.txt", "100\n16\nfix.bin\n");
  scratch.Write("fix.bin", "xyz");
  // The permission calls below are the last ones made on these three files before the run.
  scratch.OpenToEveryone();
  fs::permissions(scratch / "target.bin", row.target_read_only ? kReadOnly : kWritable);
  fs::permissions(scratch / "fix.bin", row.data_read_only ? kReadOnly : kWritable);
  // Both directions only read the list, so it stays read-only in every row.
  fs::permissions(scratch / "list.txt", kReadOnly);

  std::vector<std::string> arguments = {"target.bin", "list.txt"};
  if (row.reverse) arguments.push_back("reverse");
  // unprivileged = true is what makes the permission bits apply to the program.
  const Outcome outcome =
      RunProgram(scratch, {.arguments = arguments, .program = program, .unprivileged = true});

  EXPECT_EQ(outcome.output, Lines(row.lines));
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(outcome.exit_status, 0);
  // Example for ForwardBothWritable: bytes 16, 17 and 18 of target.bin become 'x', 'y' and 'z',
  // and its size stays 100.
  std::string expected_target = target;
  std::string expected_data = "xyz";
  if (row.moved == Moved::DataIntoTarget) expected_target.replace(16, 3, "xyz");
  // For reverse rows, fix.bin ends as the three target bytes at offsets 16 to 18.
  if (row.moved == Moved::TargetIntoData) expected_data = target.substr(16, 3);
  // Both files are checked in every row, so a failing row also proves that neither file was partly
  // written.
  EXPECT_EQ(scratch.Read("target.bin"), expected_target);
  EXPECT_EQ(scratch.Read("fix.bin"), expected_data);
}

// ForwardReadOnlyTarget fails at opening the target. ReverseReadOnlyTarget succeeds, because
// reverse only reads the target. ReverseReadOnlyDataFile prints its mode line and then "FATAL
// ERROR!", and fix.bin keeps "xyz".
INSTANTIATE_TEST_SUITE_P(
    Access, ReadOnlyRows,
    ::testing::Values(ReadOnlyRow{"ForwardBothWritable",
                                  false,
                                  false,
                                  false,
                                  {"OK: Patched at offset 16; bytes: 3", "Successfully patched!"},
                                  Moved::DataIntoTarget},
                      ReadOnlyRow{"ForwardReadOnlyTarget",
                                  false,
                                  true,
                                  false,
                                  {"Target file open error!"},
                                  Moved::Nothing},
                      ReadOnlyRow{"ForwardReadOnlyDataFile",
                                  false,
                                  false,
                                  true,
                                  {"OK: Patched at offset 16; bytes: 3", "Successfully patched!"},
                                  Moved::DataIntoTarget},
                      ReadOnlyRow{"ReverseBothWritable",
                                  true,
                                  false,
                                  false,
                                  {"Reverse patching!", "OK: Patched at offset 16; bytes: 3",
                                   "Successfully patched!"},
                                  Moved::TargetIntoData},
                      ReadOnlyRow{"ReverseReadOnlyTarget",
                                  true,
                                  true,
                                  false,
                                  {"Reverse patching!", "OK: Patched at offset 16; bytes: 3",
                                   "Successfully patched!"},
                                  Moved::TargetIntoData},
                      ReadOnlyRow{"ReverseReadOnlyDataFile",
                                  true,
                                  false,
                                  true,
                                  {"Reverse patching!", "FATAL ERROR!"},
                                  Moved::Nothing}),
    tarnwick::test_support::RowName());

// A data file that the program cannot open is there all the same, and the run fails on it; one
// that it cannot even look up (behind a folder it may not search) is absent.
struct UnopenableRow {
  // Shown as the test's name.
  const char* name;
  // True adds the "reverse" argument.
  bool reverse;
  const char* data_file;  // "data.bin", unreadable, or "closed/data.bin", behind a closed folder
  // Expected standard output lines.
  std::vector<std::string> lines;
};

// Rows show as their names in test output.
using tarnwick::test_support::PrintTo;

class UnopenableDataFileRows : public ::testing::TestWithParam<UnopenableRow> {};

// data.bin gets no permission bits at all, and the folder closed lets only its owner in, so the
// unprivileged program can neither open data.bin nor look up closed/data.bin. No file changes in
// any row, even where the program reports that it created one.
TEST_P(UnopenableDataFileRows, ArePresentUnlessTheirNameCannotBeLookedUp) {
  TARNWICK_LINUX_ONLY("runs as another user");
  if (!CanRunUnprivileged()) GTEST_SKIP() << "runs as an unprivileged user need root";
  const UnopenableRow& row = GetParam();
  Scratch scratch;
  const std::string program = CopyProgram(scratch, "bin/tarnwick");
  const std::string target = DistinctBytes(100, 3);
  scratch.Write("target.bin", target);
  // For example, with data.bin the list is "100\n16\ndata.bin\n".
  scratch.Write("list.txt", std::string("100\n16\n") + row.data_file + "\n");
  // Both data files are written in every row, so whichever name the row uses exists on disk.
  scratch.Write("data.bin", "xyz");
  scratch.Write("closed/data.bin", "xyz");
  scratch.OpenToEveryone();
  fs::permissions(scratch / "target.bin", kWritable);
  // perms::none leaves not even the owner's read bit.
  fs::permissions(scratch / "data.bin", fs::perms::none);
  // Group and others lose their search bit on closed, so looking up any name inside it fails for
  // the unprivileged user.
  fs::permissions(scratch / "closed", fs::perms::owner_all);

  std::vector<std::string> arguments = {"target.bin", "list.txt"};
  if (row.reverse) arguments.push_back("reverse");
  const Outcome outcome =
      RunProgram(scratch, {.arguments = arguments, .program = program, .unprivileged = true});

  EXPECT_EQ(outcome.output, Lines(row.lines));
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(outcome.exit_status, 0);
  // For ReverseInAClosedFolder, the warning line says a file was created, yet closed/data.bin
  // still holds "xyz".
  EXPECT_EQ(scratch.Read("target.bin"), target);
  EXPECT_EQ(scratch.Read("data.bin"), "xyz");
  EXPECT_EQ(scratch.Read("closed/data.bin"), "xyz");
}

// Both unreadable rows end in "FATAL ERROR!". Forward in the closed folder is reported as a
// missing data file, and reverse tries to create the file and then fails.
INSTANTIATE_TEST_SUITE_P(
    Access, UnopenableDataFileRows,
    ::testing::Values(
        UnopenableRow{"ForwardUnreadable", false, "data.bin", {"FATAL ERROR!"}},
        UnopenableRow{"ReverseUnreadable", true, "data.bin", {"Reverse patching!", "FATAL ERROR!"}},
        UnopenableRow{"ForwardInAClosedFolder",
                      false,
                      "closed/data.bin",
                      {"ERROR: a data file does not exist!", "Wrong patch."}},
        UnopenableRow{"ReverseInAClosedFolder",
                      true,
                      "closed/data.bin",
                      {"Reverse patching!", "WARNING: new data file created (closed/data.bin)",
                       "FATAL ERROR!"}}),
    tarnwick::test_support::RowName());

// locked lets group and others list and search it but not add names to it, so the reverse run's
// attempt to create locked/new.bin fails after the warning has already been printed.
TEST(ReadOnlyFolder, AReverseCreationThereFailsAfterItsWarningLine) {
  TARNWICK_LINUX_ONLY("runs as another user");
  if (!CanRunUnprivileged()) GTEST_SKIP() << "runs as an unprivileged user need root";
  Scratch scratch;
  const std::string program = CopyProgram(scratch, "bin/tarnwick");
  const std::string target = DistinctBytes(100, 2);
  scratch.Write("target.bin", target);
  // Declares 100 bytes, with one entry at offset 0 whose data file does not exist yet.
  scratch.Write("list.txt", "100\n0\nlocked/new.bin\n");
  fs::create_directory(scratch.path() / "locked");
  scratch.OpenToEveryone();
  // rwx for the owner and r-x for group and others: no write bit outside the owner.
  fs::permissions(scratch / "locked", fs::perms::owner_all | fs::perms::group_read |
                                          fs::perms::group_exec | fs::perms::others_read |
                                          fs::perms::others_exec);

  const Outcome outcome = RunProgram(scratch, {.arguments = {"target.bin", "list.txt", "reverse"},
                                               .program = program,
                                               .unprivileged = true});

  // The warning line comes out before the creation fails, and the run still exits with status 0.
  EXPECT_EQ(outcome.output,
            Lines({"Reverse patching!", "WARNING: new data file created (locked/new.bin)",
                   "FATAL ERROR!"}));
  EXPECT_EQ(outcome.exit_status, 0);
  // The failed creation leaves no file behind.
  EXPECT_FALSE(scratch.Exists("locked/new.bin"));
  EXPECT_EQ(scratch.Read("target.bin"), target);
}

}  // namespace
}  // namespace tarnwick::e2e
