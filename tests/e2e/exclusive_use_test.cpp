// Files that are already in use: held by another process, or named twice within one run (under
// the same name or another name of the same file). None of them can be opened a second time.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/support/row_names.h"

namespace tarnwick::e2e {
namespace {

namespace fs = std::filesystem;

// Runs the patcher in a scratch folder where one of its files is either held open by another
// process or reached a second time under another name. It then checks the printed lines, an empty
// error stream and exit status 0, and that the target changed only where fix.bin's four bytes were
// written. Each HoldRow gives the arguments, the list text, an optional held file, the expected
// lines and those write offsets. The parameterized test builds the files and links, starts the
// hold and runs the program once. A final test shows that a held file opens normally once its
// holder is gone.
struct HoldRow {
  const char* name;
  std::vector<std::string> arguments;
  std::string list;            // list.txt
  const char* held = nullptr;  // a file another process holds during the run
  std::vector<std::string> lines;
  // Each offset marks a 4-byte span that must read ABCD after the run; an empty vector means the
  // target must stay byte for byte as it was.
  std::vector<int64_t> fix_offsets;  // where fix.bin stands in the target afterwards
};

// Rows show as their names in test output.
using tarnwick::test_support::PrintTo;

class ExclusiveUseRows : public ::testing::TestWithParam<HoldRow> {};

TEST_P(ExclusiveUseRows, AFileInUseCannotBeOpenedAgain) {
  const HoldRow& row = GetParam();
  Scratch scratch;
  // 256 bytes, the length that the first line of the 256 lists declares.
  const std::string target = DistinctBytes(256, 1);
  scratch.Write("target.bin", target);
  scratch.Write("list.txt", row.list);
  scratch.Write("fix.bin", "ABCD");
  // The link's text is relative, so it resolves inside the scratch folder and gives target.bin a
  // second name.
  fs::create_symlink("target.bin", scratch.path() / "target-link.bin");
  // A hard link is the same file under another name, with no link to follow.
  fs::create_hard_link(scratch.path() / "target.bin", scratch.path() / "target-hard.bin");
  fs::create_symlink("list.txt", scratch.path() / "list-link.txt");
  std::unique_ptr<HeldFile> held;
  // The unique_ptr keeps the hold alive until the test ends, so it spans the whole run; rows
  // without a held file create none.
  if (row.held != nullptr) held = std::make_unique<HeldFile>(scratch / row.held);

  const Outcome outcome = RunProgram(scratch, {.arguments = row.arguments});

  EXPECT_EQ(outcome.output, Lines(row.lines));
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(outcome.exit_status, 0);
  const std::string after = scratch.Read("target.bin");
  std::vector<ByteRange> ranges;
  for (const int64_t offset : row.fix_offsets) {
    // For example, offset 0 gives the range of bytes 0 to 3. Every other byte is compared with the
    // original target.
    ranges.push_back({offset, 4});
    EXPECT_EQ(after.substr(static_cast<size_t>(offset), 4), "ABCD");
  }
  ExpectUnchangedOutside(target, after, ranges);
  // The list and the data file must stay intact even in rows that name them as the target or as
  // data.
  EXPECT_EQ(scratch.Read("list.txt"), row.list);
  EXPECT_EQ(scratch.Read("fix.bin"), "ABCD");
}

const std::vector<std::string> kForward = {"target.bin", "list.txt"};
const std::vector<std::string> kReverse = {"target.bin", "list.txt", "reverse"};
// One entry: write fix.bin at offset 0.
constexpr const char* kOneEntry = "256\n0\nfix.bin\n";
// A list that declares its own length, so that only the hold keeps it from being its own target.
constexpr const char* kListOfItsOwnSize = "13\n0\nfix.bin\n";

// One line is printed per failure, and a reverse run adds its announcement first. In the last row
// the first entry's offset 300 lies past the 256-byte target, yet the expected output holds only
// the fatal line for the held fix.bin.
INSTANTIATE_TEST_SUITE_P(
    HeldByAnotherProcess, ExclusiveUseRows,
    ::testing::Values(
        HoldRow{"TargetForward", kForward, kOneEntry, "target.bin", {"Target file open error!"}},
        HoldRow{"TargetReverse",
                kReverse,
                kOneEntry,
                "target.bin",
                {"Reverse patching!", "Target file open error!"}},
        HoldRow{"ListForward", kForward, kOneEntry, "list.txt", {"TXT file open error!"}},
        HoldRow{"ListReverse",
                kReverse,
                kOneEntry,
                "list.txt",
                {"Reverse patching!", "TXT file open error!"}},
        HoldRow{"DataFileForward", kForward, kOneEntry, "fix.bin", {"FATAL ERROR!"}},
        HoldRow{"DataFileReverse",
                kReverse,
                kOneEntry,
                "fix.bin",
                {"Reverse patching!", "FATAL ERROR!"}},
        HoldRow{"DataFileAfterAnEntryThatFitsNot",
                kForward,
                "256\n300\nfix.bin\n0\nfix.bin\n",
                "fix.bin",
                {"FATAL ERROR!"}}),
    tarnwick::test_support::RowName());

// No hold is made here. kListOfItsOwnSize is 13 bytes ("13\n" is 3, "0\n" is 2, "fix.bin\n" is 8),
// matching its declared 13. So when list.txt is also the target, only the refusal of a second open
// stops it. DataFileIsTheTargetAfterAGoodEntry shows that entries before the failing one are still
// applied.
INSTANTIATE_TEST_SUITE_P(
    OneFileTwoNames, ExclusiveUseRows,
    ::testing::Values(
        HoldRow{"TargetIsTheList",
                {"list.txt", "list.txt"},
                kListOfItsOwnSize,
                nullptr,
                {"Target file open error!"}},
        HoldRow{"TargetIsTheListReverse",
                {"list.txt", "list.txt", "reverse"},
                kListOfItsOwnSize,
                nullptr,
                {"Reverse patching!", "Target file open error!"}},
        HoldRow{"TargetIsTheListUnderALink",
                {"list-link.txt", "./list.txt"},
                kListOfItsOwnSize,
                nullptr,
                {"Target file open error!"}},
        HoldRow{"DataFileIsTheTarget", kForward, "256\n0\ntarget.bin\n", nullptr, {"FATAL ERROR!"}},
        HoldRow{"DataFileIsTheTargetReverse",
                kReverse,
                "256\n0\ntarget.bin\n",
                nullptr,
                {"Reverse patching!", "FATAL ERROR!"}},
        HoldRow{"DataFileIsTheTargetWithDotSlash",
                kForward,
                "256\n0\n./target.bin\n",
                nullptr,
                {"FATAL ERROR!"}},
        HoldRow{"DataFileIsTheTargetUnderASymlink",
                kForward,
                "256\n0\ntarget-link.bin\n",
                nullptr,
                {"FATAL ERROR!"}},
        HoldRow{"DataFileIsTheTargetUnderAHardLink",
                kReverse,
                "256\n0\ntarget-hard.bin\n",
                nullptr,
                {"Reverse patching!", "FATAL ERROR!"}},
        HoldRow{"DataFileIsTheTargetAfterAGoodEntry",
                kForward,
                "256\n0\nfix.bin\n0\ntarget.bin\n",
                nullptr,
                {"OK: Patched at offset 0; bytes: 4", "FATAL ERROR!"},
                {0}},
        HoldRow{"DataFileIsTheList", kForward, "256\n0\nlist.txt\n", nullptr, {"FATAL ERROR!"}},
        HoldRow{"DataFileIsTheListReverse",
                kReverse,
                "256\n0\nlist-link.txt\n",
                nullptr,
                {"Reverse patching!", "FATAL ERROR!"}}),
    tarnwick::test_support::RowName());

// The hold ends at the inner block's closing brace. The second run, with the same arguments, then
// succeeds and writes ABCD at offset 0.
TEST(ExclusiveUse, AFileIsFreeAgainOnceItsHolderHasGone) {
  Scratch scratch;
  scratch.Write("target.bin", DistinctBytes(256, 2));
  scratch.Write("list.txt", kOneEntry);
  scratch.Write("fix.bin", "ABCD");
  const e2e::Run run = {.arguments = kForward};
  {
    const HeldFile held(scratch / "fix.bin");
    EXPECT_EQ(RunProgram(scratch, run).output, Lines({"FATAL ERROR!"}));
  }
  EXPECT_EQ(RunProgram(scratch, run).output,
            Lines({"OK: Patched at offset 0; bytes: 4", "Successfully patched!"}));
  EXPECT_EQ(scratch.Read("target.bin").substr(0, 4), "ABCD");
}

}  // namespace
}  // namespace tarnwick::e2e
