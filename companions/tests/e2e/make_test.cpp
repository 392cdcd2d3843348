// tarnwick-make from outside: the inputs and names it refuses, each time with nothing written;
// --force and what it replaces; a failure halfway that takes back what was written; and the
// progress line, shown only on a terminal.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "companions/tests/e2e/companion_runs.h"
#include "tests/e2e/harness.h"

namespace tarnwick::e2e {
namespace {

namespace fs = std::filesystem;

// original.bin and modified.bin, 10,000 bytes that differ at three places far apart.
void WritePair(const Scratch& scratch) {
  const std::string original = DistinctBytes(10000, 1);
  // Bitwise NOT changes every bit of a byte, so each of the three places differs from the original
  // whatever DistinctBytes put there, and the make sees three separate ranges.
  std::string modified = original;
  for (const size_t at : {size_t{100}, size_t{5000}, size_t{9000}})
    modified[at] = static_cast<char>(~modified[at]);
  scratch.Write("original.bin", original);
  scratch.Write("modified.bin", modified);
  // The list's folder out/ must exist before a make; the ListFolderMissing row names none/ instead
  // to get its refusal.
  fs::create_directory(scratch / "out");
}

// One way the make is refused: prepare runs after WritePair to put the obstacle in place, and
// error is the whole message the run must print on standard error.
struct RefusalRow {
  const char* name;
  std::function<void(const Scratch&)> prepare;  // what stands in the way
  std::vector<std::string> arguments;
  std::string error;  // the message, without its line end
};

// Lets gtest name a failing row by its name rather than printing the struct's bytes.
void PrintTo(const RefusalRow& row, std::ostream* out) { *out << row.name; }

class RefusalRows : public ::testing::TestWithParam<RefusalRow> {};

TEST_P(RefusalRows, SayWhyAndWriteNothing) {
  const RefusalRow& row = GetParam();
  Scratch scratch;
  WritePair(scratch);
  row.prepare(scratch);
  // FolderContents maps each name below the folder to its size, -1 for folders as the Force test's
  // map shows, so the comparison at the end catches anything the refused make left, a staging
  // folder in out/ included.
  const std::map<std::string, int64_t> before = FolderContents(scratch.path().string());

  const Outcome made = RunMake(scratch, row.arguments);

  // The program ends its lines with CR LF, so the row's message gets that line end here.
  EXPECT_EQ(made.error, row.error + "\r\n");
  EXPECT_EQ(made.output, "");
  EXPECT_EQ(made.exit_status, 1);
  EXPECT_EQ(FolderContents(scratch.path().string()), before);
}

const std::vector<std::string> kMakeFix = {"original.bin", "modified.bin", "out/fix.txt"};
// A second make of the same list needs --force; the rows that use this are refused even so.
const std::vector<std::string> kForceFix = {"--force", "original.bin", "modified.bin",
                                            "out/fix.txt"};

void Nothing(const Scratch&) {}

// Each row's test name comes from its name field through the lambda at the end; the EvenWithForce
// rows show that --force does not lift those refusals.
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
                   "tarnwick-make: none.bin: no such file (or it is a folder)"},
        RefusalRow{"ModifiedIsAFolder",
                   Nothing,
                   {"original.bin", "out", "out/fix.txt"},
                   "tarnwick-make: out: no such file (or it is a folder)"},
        RefusalRow{"ListFolderMissing",
                   Nothing,
                   {"original.bin", "modified.bin", "none/fix.txt"},
                   "tarnwick-make: none/fix.txt: its folder none/ does not exist"},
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
                     // 0001.bin is a name the make writes itself; notes.txt is the one it did not
                     // write, and that alone keeps out/fix from being replaced.
                     s.Write("out/fix/0001.bin", "x");
                     s.Write("out/fix/notes.txt", "mine");
                   },
                   kForceFix,
                   "tarnwick-make: out/fix: holds \"notes.txt\", which tarnwick-make did not "
                   "write; not replacing the folder"},
        RefusalRow{"ListNamingAnInputEvenWithForce",
                   Nothing,
                   {"--force", "original.bin", "modified.bin", "original.bin"},
                   "tarnwick-make: original.bin: cannot be replaced: it is in use, or cannot be "
                   "opened: Resource temporarily unavailable"},
        RefusalRow{"TooFewNames",
                   Nothing,
                   {"original.bin", "modified.bin"},
                   "tarnwick-make: too few names: 2 given, the program takes ORIGINAL MODIFIED "
                   "LIST (tarnwick-make --help tells more)"},
        RefusalRow{"UnknownOption",
                   Nothing,
                   {"--fast", "original.bin", "modified.bin", "out/fix.txt"},
                   "tarnwick-make: unknown option --fast (tarnwick-make --help tells more)"}),
    [](const auto& row_info) { return std::string(row_info.param.name); });

TEST(Force, ReplacesTheOldSetWholeAndOnlyIt) {
  Scratch scratch;
  WritePair(scratch);
  // The three differences far apart give three data files, so 0003.bin is there before the forced
  // make.
  ASSERT_EQ(RunMake(scratch, kMakeFix).exit_status, 0);
  ASSERT_TRUE(scratch.Exists("out/fix/0003.bin"));
  scratch.Write("out/keep.txt", "not the set's");
  // One difference only this time: the old set's second and third data files must go.
  std::string modified = scratch.Read("original.bin");
  // One flipped byte at offset 7 gives a list of one entry: the size line, the offset 7 and the
  // data file fix/0001.bin.
  modified[7] = static_cast<char>(~modified[7]);
  scratch.Write("modified.bin", modified);

  const Outcome made = RunMake(scratch, kForceFix);

  ASSERT_EQ(made.exit_status, 0) << made.error;
  // Only fix/0001.bin is left of the old set, and keep.txt keeps its 13 bytes; fix.txt's 24 bytes
  // are 7 for the size line, 3 for the offset line and 14 for the data file's name line.
  EXPECT_EQ(FolderContents(scratch / "out"),
            (std::map<std::string, int64_t>{{"fix", -1},
                                            {"fix/0001.bin", 1},
                                            {"fix.txt", 24},
                                            {"fix.undo", -1},
                                            {"fix.undo/0001.bin", 1},
                                            {"fix.undo.txt", 29},
                                            {"keep.txt", 13}}));
  EXPECT_EQ(scratch.Read("out/fix.txt"), "10000\r\n7\r\nfix/0001.bin\r\n");
}

TEST(IdenticalFiles, MakeListsWithoutEntriesAndSaySo) {
  Scratch scratch;
  WritePair(scratch);
  // The copy is not written yet, so this first make must fail; the same names then succeed once it
  // is.
  const Outcome made = RunMake(scratch, {"original.bin", "original.bin.copy", "out/fix.txt"});
  EXPECT_EQ(made.exit_status, 1) << "the copy does not exist yet";
  scratch.Write("original.bin.copy", scratch.Read("original.bin"));
  const Outcome identical = RunMake(scratch, {"original.bin", "original.bin.copy", "out/fix.txt"});
  EXPECT_EQ(identical.exit_status, 0);
  EXPECT_EQ(identical.output, "out/fix.txt: no entries: the two files are identical\r\n");
  // With no differences each list holds only the size line.
  EXPECT_EQ(scratch.Read("out/fix.txt"), "10000\r\n");
  EXPECT_EQ(scratch.Read("out/fix.undo.txt"), "10000\r\n");
}

// Runs tarnwick-make with a limit on the size of the files it writes, its signal ignored, so that
// a write past the limit fails with EFBIG as a full disk would fail it.
Outcome RunMakeWithFileSizeLimit(const Scratch& scratch, int64_t limit,
                                 const std::vector<std::string>& arguments) {
  // sh -c runs the script with sh as $0 and the program and its arguments as "$@"; an ignored
  // signal stays ignored across exec, so a write past the limit returns EFBIG instead of killing
  // the make, and exec makes the exit status the make's own.
  std::vector<std::string> shell = {
      "-c", "trap '' XFSZ; exec prlimit --fsize=" + std::to_string(limit) + " \"$@\"", "sh",
      MakeProgramPath()};
  shell.insert(shell.end(), arguments.begin(), arguments.end());
  return RunProgram(scratch, {.arguments = shell, .program = "/bin/sh"});
}

TEST(FailureHalfway, TakesBackEverythingWritten) {
  if (!fs::exists("/usr/bin/prlimit")) GTEST_SKIP() << "needs prlimit (util-linux)";
  Scratch scratch;
  // 20000 bytes: two one-byte ranges at 10 and 500, then the 2000 bytes from 5000 to 6999 as the
  // third, which cannot fit under the 1000-byte limit.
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
            "tarnwick-make: out/fix/0003.bin: cannot copy the bytes of modified.bin into it: File "
            "too large\r\n");
  // Nothing written before the failure remains, the staging folder included.
  EXPECT_TRUE(FolderContents(scratch / "out").empty());
}

TEST(UnwritableFolder, IsRefusedWithNothingWritten) {
  if (!CanRunUnprivileged()) GTEST_SKIP() << "runs as an unprivileged user need root";
  Scratch scratch;
  WritePair(scratch);
  // The unprivileged run executes this copy inside scratch, which is given all permissions.
  const std::string program = scratch / "bin/tarnwick-make";
  fs::create_directory(scratch / "bin");
  fs::copy_file(MakeProgramPath(), program);
  scratch.OpenToEveryone();
  // out/ can be read and entered but written by no one, so the make can create nothing in it.
  fs::permissions(scratch / "out", fs::perms::owner_read | fs::perms::owner_exec |
                                       fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(program, fs::perms::all);
  for (const char* input : {"original.bin", "modified.bin"}) {
    // The inputs are made readable by others so that the refusal comes from out/ and not from
    // opening them.
    fs::permissions(scratch / input, fs::perms::others_read, fs::perm_options::add);
  }

  const Outcome made =
      RunProgram(scratch, {.arguments = kMakeFix, .program = program, .unprivileged = true});

  EXPECT_EQ(made.error, "tarnwick-make: out/fix: cannot create the folder: Permission denied\r\n");
  EXPECT_EQ(made.exit_status, 1);
  EXPECT_TRUE(FolderContents(scratch / "out").empty());
}

TEST(Progress, ShowsOnATerminalOnly) {
  if (!fs::exists("/usr/bin/script")) GTEST_SKIP() << "needs script (util-linux)";
  Scratch scratch;
  // 64 << 20 is 67,108,864 bytes, the 64 MiB the progress line must show; the single x at 12345 is
  // the one one-byte entry.
  const int64_t size = 64 << 20;
  WriteSparse(scratch / "original.bin", size, {});
  WriteSparse(scratch / "modified.bin", size, {{12345, "x"}});
  fs::create_directory(scratch / "out");

  const Outcome on_file = RunMake(scratch, kMakeFix);
  // Standard error is not a terminal here, so no progress may be written.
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
  // The progress line starts with a carriage return so that each update overwrites the last on the
  // terminal; script copies both streams into output.
  EXPECT_NE(on_terminal.output.find("\rtarnwick-make: comparing 100% (64 of 64 MiB)"),
            std::string::npos)
      << on_terminal.output;
  EXPECT_NE(on_terminal.output.find("out/fix.txt: 1 entry, 1 byte in out/fix/"), std::string::npos);
}

}  // namespace
}  // namespace tarnwick::e2e
