// tarnwick-make from outside: the inputs and names it refuses, each time with nothing written;
// --force and what it replaces; a failure halfway that takes back what was written; inputs that
// change while read, standard output that fails, makes side by side; the bound on entries and the
// set without undo; and the progress line, shown only on a terminal.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/companions/companion_runs.h"
#include "tests/e2e/harness.h"
#include "tests/support/row_names.h"

namespace tarnwick::e2e {
namespace {

namespace fs = std::filesystem;

// original.bin and modified.bin, 10,000 bytes that differ at three places far apart.
void WritePair(const Scratch& scratch) {
  const std::string original = DistinctBytes(10000, 1);
  std::string modified = original;
  for (const size_t at : {size_t{100}, size_t{5000}, size_t{9000}})
    modified[at] = static_cast<char>(~modified[at]);
  scratch.Write("original.bin", original);
  scratch.Write("modified.bin", modified);
  fs::create_directory(scratch / "out");
}

struct RefusalRow {
  const char* name;
  std::function<void(const Scratch&)> prepare;  // what stands in the way
  std::vector<std::string> arguments;
  std::string error;                 // the message, without its line end
  const char* linux_only = nullptr;  // why the Windows program cannot show it, if it cannot
};

using tarnwick::test_support::PrintTo;

class RefusalRows : public ::testing::TestWithParam<RefusalRow> {};

TEST_P(RefusalRows, SayWhyAndWriteNothing) {
  const RefusalRow& row = GetParam();
  if (row.linux_only != nullptr) {
    TARNWICK_LINUX_ONLY(row.linux_only);
  }
  Scratch scratch;
  WritePair(scratch);
  row.prepare(scratch);
  const std::map<std::string, int64_t> before = FolderContents(scratch.path().string());

  const Outcome made = RunMake(scratch, row.arguments);

  EXPECT_EQ(made.error, row.error + "\r\n");
  EXPECT_EQ(made.output, "");
  EXPECT_EQ(made.exit_status, 1);
  EXPECT_EQ(FolderContents(scratch.path().string()), before);
}

const std::vector<std::string> kMakeFix = {"original.bin", "modified.bin", "out/fix.txt"};
const std::vector<std::string> kForceFix = {"--force", "original.bin", "modified.bin",
                                            "out/fix.txt"};

void Nothing(const Scratch&) {}

INSTANTIATE_TEST_SUITE_P(
    Inputs, RefusalRows,
    ::testing::Values(
        RefusalRow{"UnequalSizes",
                   [](const Scratch& s) { s.Write("longer.bin", std::string(10001, 'x')); },
                   {"original.bin", "longer.bin", "out/fix.txt"},
                   "tarnwick-make: original.bin and longer.bin: differ in size (10000 bytes and "
                   "10001 bytes); a patch never changes a file's length"},
        RefusalRow{"MissingOriginal",
                   Nothing,
                   {"none.bin", "modified.bin", "out/fix.txt"},
                   "tarnwick-make: none.bin: no such file"},
        RefusalRow{"ModifiedIsAFolder",
                   Nothing,
                   {"original.bin", "out", "out/fix.txt"},
                   "tarnwick-make: out: is a folder, not a file"},
        RefusalRow{"OriginalIsAFifo",
                   [](const Scratch& s) { MakeFifo(s / "fifo"); },
                   {"fifo", "modified.bin", "out/fix.txt"},
                   "tarnwick-make: fifo: is not a regular file (a device, FIFO or socket); "
                   "tarnwick-make compares files only",
                   "a FIFO"},
        RefusalRow{"ModifiedIsADevice",
                   Nothing,
                   {"original.bin", "/dev/zero", "out/fix.txt"},
                   "tarnwick-make: /dev/zero: is not a regular file (a device, FIFO or socket); "
                   "tarnwick-make compares files only",
                   "/dev/zero"},
        RefusalRow{"SameNameTwice",
                   Nothing,
                   {"original.bin", "original.bin", "out/fix.txt"},
                   "tarnwick-make: original.bin and original.bin: the two files are the same file"},
        RefusalRow{"SameFileByHardLink",
                   [](const Scratch& s) { fs::create_hard_link(s / "original.bin", s / "hard"); },
                   {"original.bin", "hard", "out/fix.txt"},
                   "tarnwick-make: original.bin and hard: the two files are the same file"},
        RefusalRow{"SameFileBySymbolicLink",
                   [](const Scratch& s) { fs::create_symlink("original.bin", s / "soft"); },
                   {"soft", "./original.bin", "out/fix.txt"},
                   "tarnwick-make: soft and ./original.bin: the two files are the same file",
                   "symbolic links"},
        RefusalRow{"ListFolderMissing",
                   Nothing,
                   {"original.bin", "modified.bin", "none/fix.txt"},
                   "tarnwick-make: none/fix.txt: its folder none/ does not exist"},
        RefusalRow{"ListFolderIsAFile",
                   [](const Scratch& s) { s.Write("file", "x"); },
                   {"original.bin", "modified.bin", "file/fix.txt"},
                   "tarnwick-make: file/fix.txt: its folder file/ is not a folder"},
        RefusalRow{"ExistingListWithoutForce",
                   [](const Scratch& s) { s.Write("out/fix.txt", "10000\r\n"); }, kMakeFix,
                   "tarnwick-make: out/fix.txt: already exists (--force replaces it)"},
        RefusalRow{"ExistingUndoFolderWithoutForce",
                   [](const Scratch& s) { s.Write("out/fix.undo/0001.bin", "x"); }, kMakeFix,
                   "tarnwick-make: out/fix.undo: already exists (--force replaces it)"},
        RefusalRow{"FileWhereTheFolderGoesEvenWithForce",
                   [](const Scratch& s) { s.Write("out/fix", "x"); }, kForceFix,
                   "tarnwick-make: out/fix: is a file; the folder of data files cannot take its "
                   "place"},
        RefusalRow{"FolderWhereTheListGoesEvenWithForce",
                   [](const Scratch& s) { fs::create_directory(s / "out/fix.txt"); }, kForceFix,
                   "tarnwick-make: out/fix.txt: is a folder; the list cannot take its place"},
        RefusalRow{"OldFolderHoldingOtherFilesEvenWithForce",
                   [](const Scratch& s) {
                     s.Write("out/fix/0001.bin", "x");
                     s.Write("out/fix/notes.txt", "mine");
                   },
                   kForceFix,
                   "tarnwick-make: out/fix: holds \"notes.txt\", which tarnwick-make did not "
                   "write; not replacing the folder"},
        RefusalRow{"ForceThroughALinkToAFolder",
                   [](const Scratch& s) {
                     s.Write("elsewhere/0001.bin", "not the set's");
                     s.Write("elsewhere/0002.bin", "nor this");
                     fs::create_directory_symlink("../elsewhere", s / "out/fix");
                   },
                   kForceFix,
                   "tarnwick-make: out/fix: is a symbolic link; tarnwick-make replaces neither it "
                   "nor what it points to",
                   "symbolic links"},
        RefusalRow{"ListNamedDotDotTxtEvenWithForce",
                   [](const Scratch& s) { s.Write("out/0001.bin", "not the set's"); },
                   {"--force", "original.bin", "modified.bin", "out/..txt"},
                   "tarnwick-make: out/..txt: the set would take the name \"out/.\", which is a "
                   "folder of its own; choose another list name"},
        RefusalRow{"ListNamedDotDot",
                   Nothing,
                   {"--force", "original.bin", "modified.bin", "out/.."},
                   "tarnwick-make: out/..: the set would take the name \"out/..\", which is a "
                   "folder of its own; choose another list name"},
        RefusalRow{"DanglingLinkWithoutForce",
                   [](const Scratch& s) { fs::create_symlink("nowhere", s / "out/fix.undo.txt"); },
                   kMakeFix,
                   "tarnwick-make: out/fix.undo.txt: is a dangling symbolic link (--force "
                   "removes it)",
                   "symbolic links"},
        RefusalRow{"FolderInTheWayOfOneNameOldSetWhole",
                   [](const Scratch& s) {
                     s.Write("out/fix.txt", "10000\r\n100\r\nfix/0001.bin\r\n");
                     s.Write("out/fix/0001.bin", "x");
                     s.Write("out/fix.undo/0001.bin", "y");
                     fs::create_directory(s / "out/fix.undo.txt");
                   },
                   kForceFix,
                   "tarnwick-make: out/fix.undo.txt: is a folder; the list cannot take its place"},
        RefusalRow{"OldDataFolderHoldingAFolderEvenWithForce",
                   [](const Scratch& s) { s.Write("out/fix.undo/0001.bin/x", "mine"); }, kForceFix,
                   "tarnwick-make: out/fix.undo: holds \"0001.bin\", which tarnwick-make did not "
                   "write; not replacing the folder"},
        RefusalRow{"WorkingFolderNameTakenByAFile",
                   [](const Scratch& s) { s.Write("out/.fix.txt.tarnwick-make", "mine"); },
                   kMakeFix,
                   "tarnwick-make: out/.fix.txt.tarnwick-make: stands where tarnwick-make makes "
                   "its working folder; move it away"},
        RefusalRow{"MaxEntriesZero",
                   Nothing,
                   {"--max-entries", "0", "original.bin", "modified.bin", "out/fix.txt"},
                   "tarnwick-make: --max-entries takes a whole number from 1, not \"0\" "
                   "(tarnwick-make --help tells more)"},
        RefusalRow{"ListNamingAnInputEvenWithForce",
                   Nothing,
                   {"--force", "original.bin", "modified.bin", "original.bin"},
                   "tarnwick-make: original.bin: cannot be replaced: it is in use, or cannot be "
                   "opened: held by another program: Resource temporarily unavailable",
                   "the system's own words for a file in use"},
        RefusalRow{"TooFewNames",
                   Nothing,
                   {"original.bin", "modified.bin"},
                   "tarnwick-make: too few names: 2 given, the program takes ORIGINAL MODIFIED "
                   "LIST (tarnwick-make --help tells more)"},
        RefusalRow{"UnknownOption",
                   Nothing,
                   {"--fast", "original.bin", "modified.bin", "out/fix.txt"},
                   "tarnwick-make: unknown option --fast (tarnwick-make --help tells more)"}),
    tarnwick::test_support::RowName());

TEST(Force, ReplacesTheOldSetWholeAndOnlyIt) {
  Scratch scratch;
  WritePair(scratch);
  ASSERT_EQ(RunMake(scratch, kMakeFix).exit_status, 0);
  ASSERT_TRUE(scratch.Exists("out/fix/0003.bin"));
  scratch.Write("out/keep.txt", "not the set's");
  // One difference only this time: the old set's second and third data files must go.
  std::string modified = scratch.Read("original.bin");
  modified[7] = static_cast<char>(~modified[7]);
  scratch.Write("modified.bin", modified);

  const Outcome made = RunMake(scratch, kForceFix);

  ASSERT_EQ(made.exit_status, 0) << made.error;
  EXPECT_EQ(FolderContents(scratch / "out"),
            (std::map<std::string, int64_t>{{"fix", -1},
                                            {"fix/0001.bin", 1},
                                            {"fix.sha256", 4 * 67 + 7 + 12 + 12 + 17},
                                            {"fix.txt", 24},
                                            {"fix.undo", -1},
                                            {"fix.undo/0001.bin", 1},
                                            {"fix.undo.txt", 29},
                                            {"keep.txt", 13}}));
  EXPECT_EQ(scratch.Read("out/fix.txt"), "10000\r\n7\r\nfix/0001.bin\r\n");
}

TEST(Force, RemovesADanglingLinkAsALink) {
  TARNWICK_LINUX_ONLY("symbolic links");
  Scratch scratch;
  WritePair(scratch);
  fs::create_symlink("nowhere", scratch / "out/fix.undo.txt");

  const Outcome made = RunMake(scratch, kForceFix);

  ASSERT_EQ(made.exit_status, 0) << made.error;
  EXPECT_FALSE(fs::is_symlink(scratch / "out/fix.undo.txt"));
  EXPECT_EQ(scratch.Read("out/fix.undo.txt").substr(0, 7), "10000\r\n");
  EXPECT_FALSE(fs::exists(scratch / "nowhere"));
}

// What a make that cannot remove its working folder, or is killed, leaves: the next make of the
// same list removes it, unless another make holds it.
TEST(WorkingFolder, LeftByAStoppedMakeIsRemovedByTheNext) {
  Scratch scratch;
  WritePair(scratch);
  scratch.Write("out/.fix.txt.tarnwick-make/lock", "");
  scratch.Write("out/.fix.txt.tarnwick-make/new/fix/0001.bin", "x");
  scratch.Write("out/.fix.txt.tarnwick-make/old/fix.txt", "10000\r\n");

  const Outcome made = RunMake(scratch, kMakeFix);

  EXPECT_EQ(made.exit_status, 0);
  EXPECT_EQ(made.error,
            "tarnwick-make: out/.fix.txt.tarnwick-make: removed; a tarnwick-make that was stopped "
            "left it\r\n");
  EXPECT_FALSE(fs::exists(scratch / "out/.fix.txt.tarnwick-make"));
  EXPECT_EQ(RunCheck(scratch, {"../modified.bin", "fix.txt", "fix.undo.txt"}, "out").exit_status,
            0);
}

TEST(WorkingFolder, HeldByAnotherMakeIsLeftAlone) {
  Scratch scratch;
  WritePair(scratch);
  scratch.Write("out/.fix.txt.tarnwick-make/lock", "");
  scratch.Write("out/.fix.txt.tarnwick-make/new/fix/0001.bin", "x");
  const std::map<std::string, int64_t> before = FolderContents(scratch.path().string());
  const HeldFile held(scratch / "out/.fix.txt.tarnwick-make/lock");

  const Outcome made = RunMake(scratch, kMakeFix);

  EXPECT_EQ(made.exit_status, 1);
  // Then the system's own words for a file in use.
  EXPECT_THAT(made.error,
              ::testing::StartsWith("tarnwick-make: out/.fix.txt.tarnwick-make/lock: another "
                                    "tarnwick-make is making this set, or its folder cannot be "
                                    "used: "));
  EXPECT_EQ(FolderContents(scratch.path().string()), before);
}

TEST(StandardOutput, OnAFullDeviceLeavesNothingWritten) {
  TARNWICK_LINUX_ONLY_CHANNELS(Channel::DevFull);
  Scratch scratch;
  WritePair(scratch);
  const std::map<std::string, int64_t> before = FolderContents(scratch.path().string());

  const Outcome made = RunProgram(
      scratch,
      {.arguments = kMakeFix, .output_channel = Channel::DevFull, .program = MakeProgramPath()});

  EXPECT_EQ(made.exit_status, 1);
  EXPECT_EQ(made.error, "tarnwick-make: standard output: No space left on device\r\n");
  EXPECT_EQ(FolderContents(scratch.path().string()), before);
}

// Inputs are held with a shared hold: another reader that holds ORIGINAL (flock -s, as a second
// make does) keeps no make out, and two makes from one ORIGINAL run side by side.
TEST(SharedInputs, TwoMakesFromOneOriginalRunSideBySide) {
  if (!fs::exists("/usr/bin/flock")) GTEST_SKIP() << "needs flock (util-linux)";
  Scratch scratch;
  WritePair(scratch);
  scratch.Write("other.bin", scratch.Read("original.bin").replace(3, 2, "zz"));

  if (!ProgramIsWindows()) {
    const Outcome under_hold =
        RunProgram(scratch, {.arguments = {"-s", "original.bin", MakeProgramPath(), "original.bin",
                                           "modified.bin", "out/a.txt"},
                             .program = "/usr/bin/flock"});
    EXPECT_EQ(under_hold.exit_status, 0) << under_hold.error;
  }

  StartedProgram first(scratch, {.arguments = {"original.bin", "modified.bin", "out/b.txt"},
                                 .program = MakeProgramPath()});
  StartedProgram second(scratch, {.arguments = {"original.bin", "other.bin", "out/c.txt"},
                                  .program = MakeProgramPath()});
  const Outcome first_made = first.Wait();
  const Outcome second_made = second.Wait();
  EXPECT_EQ(first_made.exit_status, 0) << first_made.error;
  EXPECT_EQ(second_made.exit_status, 0) << second_made.error;
  EXPECT_EQ(scratch.Read("out/c.txt"), "10000\r\n3\r\nc/0001.bin\r\n");
}

TEST(EntryBound, WidensTheMergeSmallestGapsFirstAndSaysSo) {
  Scratch scratch;
  const std::string original = DistinctBytes(20000, 3);
  std::string modified = original;
  // Gaps between the changed bytes: 999, 99, 4899 and 99.
  for (const size_t at : {size_t{1000}, size_t{2000}, size_t{2100}, size_t{7000}, size_t{7100}})
    modified[at] = static_cast<char>(~modified[at]);
  scratch.Write("original.bin", original);
  scratch.Write("modified.bin", modified);
  fs::create_directory(scratch / "out");

  const Outcome made = RunMake(
      scratch, {"--max-entries", "3", "--no-undo", "original.bin", "modified.bin", "out/fix.txt"});

  ASSERT_EQ(made.exit_status, 0) << made.error;
  EXPECT_EQ(made.output,
            "out/fix.txt: 3 entries, 203 bytes in out/fix/\r\n"
            "out/fix.txt: more ranges differ than --max-entries 3 allows: ranges up to 99 equal "
            "bytes apart merged\r\n");
  EXPECT_EQ(scratch.Read("out/fix.txt"),
            "20000\r\n1000\r\nfix/0001.bin\r\n2000\r\nfix/0002.bin\r\n7000\r\nfix/0003.bin\r\n");
  EXPECT_FALSE(fs::exists(scratch / "out/fix.undo.txt"));
  EXPECT_FALSE(fs::exists(scratch / "out/fix.undo"));
  scratch.Write("target.bin", original);
  EXPECT_EQ(LastLine(RunTarnwick(scratch, {"../target.bin", "fix.txt"}, "out").output),
            "Successfully patched!");
  EXPECT_EQ(scratch.Read("target.bin"), modified);
}

// Ten ranges in the first of eight chunks look like eighty by the end: the make stops writing,
// finds ten in all, and writes the set again as the merge rule gives it.
TEST(EntryBound, AWrongGuessGivesTheSetThatTheRuleGives) {
  Scratch scratch;
  std::map<int64_t, std::string> changes;
  std::string list = "2097152\r\n";
  for (int64_t i = 0; i < 10; ++i) {
    changes[i * 1000] = "x";
    list += std::to_string(i * 1000) + "\r\nfix/" + std::string(i < 9 ? "000" : "00") +
            std::to_string(i + 1) + ".bin\r\n";
  }
  WriteSparse(scratch / "original.bin", 2 << 20, {});
  WriteSparse(scratch / "modified.bin", 2 << 20, changes);
  fs::create_directory(scratch / "out");

  const Outcome made =
      RunMake(scratch, {"--max-entries", "20", "original.bin", "modified.bin", "out/fix.txt"});

  ASSERT_EQ(made.exit_status, 0) << made.error;
  EXPECT_EQ(SplitLines(made.output)[0], "out/fix.txt: 10 entries, 10 bytes in out/fix/");
  EXPECT_EQ(scratch.Read("out/fix.txt"), list);
}

TEST(IdenticalFiles, MakeListsWithoutEntriesAndSaySo) {
  Scratch scratch;
  WritePair(scratch);
  const Outcome made = RunMake(scratch, {"original.bin", "original.bin.copy", "out/fix.txt"});
  EXPECT_EQ(made.exit_status, 1) << "the copy does not exist yet";
  scratch.Write("original.bin.copy", scratch.Read("original.bin"));
  const Outcome identical = RunMake(scratch, {"original.bin", "original.bin.copy", "out/fix.txt"});
  EXPECT_EQ(identical.exit_status, 0);
  EXPECT_EQ(identical.output, "out/fix.txt: no entries: the two files are identical\r\n");
  EXPECT_EQ(scratch.Read("out/fix.txt"), "10000\r\n");
  EXPECT_EQ(scratch.Read("out/fix.undo.txt"), "10000\r\n");
}

// Runs tarnwick-make with a limit on the size of the files it writes, its signal ignored, so that
// a write past the limit fails with EFBIG as a full disk would fail it.
Outcome RunMakeWithFileSizeLimit(const Scratch& scratch, int64_t limit,
                                 const std::vector<std::string>& arguments) {
  std::vector<std::string> shell = {
      "-c", "trap '' XFSZ; exec prlimit --fsize=" + std::to_string(limit) + " \"$@\"", "sh",
      MakeProgramPath()};
  shell.insert(shell.end(), arguments.begin(), arguments.end());
  return RunProgram(scratch, {.arguments = shell, .program = "/bin/sh"});
}

TEST(FailureHalfway, TakesBackEverythingWritten) {
  TARNWICK_LINUX_ONLY("a limit on the size of files through prlimit");
  if (!fs::exists("/usr/bin/prlimit")) GTEST_SKIP() << "needs prlimit (util-linux)";
  Scratch scratch;
  const std::string original = DistinctBytes(20000, 1);
  std::string modified = original;
  modified[10] = static_cast<char>(~modified[10]);
  modified[500] = static_cast<char>(~modified[500]);
  // The third range is larger than the limit: its data file cannot be written.
  for (size_t at = 5000; at < 7000; ++at) modified[at] = static_cast<char>(~modified[at]);
  scratch.Write("original.bin", original);
  scratch.Write("modified.bin", modified);
  fs::create_directory(scratch / "out");

  const Outcome made = RunMakeWithFileSizeLimit(scratch, 1000, kMakeFix);

  EXPECT_EQ(made.exit_status, 1);
  EXPECT_EQ(made.error,
            "tarnwick-make: out/.fix.txt.tarnwick-make/new/fix/0003.bin: cannot copy the bytes of "
            "modified.bin into it: File too large\r\n");
  EXPECT_TRUE(FolderContents(scratch / "out").empty());
}

TEST(UnwritableFolder, IsRefusedWithNothingWritten) {
  TARNWICK_LINUX_ONLY("runs as another user");
  if (!CanRunUnprivileged()) GTEST_SKIP() << "runs as an unprivileged user need root";
  Scratch scratch;
  WritePair(scratch);
  const std::string program = scratch / "bin/tarnwick-make";
  fs::create_directory(scratch / "bin");
  fs::copy_file(MakeProgramPath(), program);
  scratch.OpenToEveryone();
  fs::permissions(scratch / "out", fs::perms::owner_read | fs::perms::owner_exec |
                                       fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(program, fs::perms::all);
  for (const char* input : {"original.bin", "modified.bin"}) {
    fs::permissions(scratch / input, fs::perms::others_read, fs::perm_options::add);
  }

  const Outcome made =
      RunProgram(scratch, {.arguments = kMakeFix, .program = program, .unprivileged = true});

  EXPECT_EQ(made.error,
            "tarnwick-make: out/.fix.txt.tarnwick-make: cannot create tarnwick-make's working "
            "folder: Permission denied\r\n");
  EXPECT_EQ(made.exit_status, 1);
  EXPECT_TRUE(FolderContents(scratch / "out").empty());
}

TEST(Progress, ShowsOnATerminalOnly) {
  TARNWICK_LINUX_ONLY("a terminal through script");
  if (!fs::exists("/usr/bin/script")) GTEST_SKIP() << "needs script (util-linux)";
  Scratch scratch;
  const int64_t size = 64 << 20;
  WriteSparse(scratch / "original.bin", size, {});
  WriteSparse(scratch / "modified.bin", size, {{12345, "x"}});
  fs::create_directory(scratch / "out");

  const Outcome on_file = RunMake(scratch, kMakeFix);
  EXPECT_EQ(on_file.exit_status, 0);
  EXPECT_EQ(on_file.error, "");

  // script gives the program a terminal for its standard streams and copies what it shows.
  const Outcome on_terminal = RunProgram(
      scratch,
      {.arguments = {"-qec", MakeProgramPath() + " --force original.bin modified.bin out/fix.txt",
                     "/dev/null"},
       .program = "/usr/bin/script",
       .timeout_seconds = 600});
  EXPECT_EQ(on_terminal.exit_status, 0);
  EXPECT_NE(on_terminal.output.find("\rtarnwick-make: comparing 100% (64 of 64 MiB)"),
            std::string::npos)
      << on_terminal.output;
  EXPECT_NE(on_terminal.output.find("out/fix.txt: 1 entry, 1 byte in out/fix/"), std::string::npos);
}

}  // namespace
}  // namespace tarnwick::e2e
