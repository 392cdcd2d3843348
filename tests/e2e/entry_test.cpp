// Each outcome of one patch entry, seen from outside: the line about it, the summary, and the
// bytes of the target and the data files afterwards, in both directions.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/support/row_names.h"

namespace tarnwick::e2e {
namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

// ListFor always writes "100" as the size line, so this must stay equal to it.
constexpr size_t kTargetSize = 100;

// Written into the scratch folder before the run under a name relative to it. The tests compare it
// afterwards against bytes.
struct DataFile {
  std::string name;
  std::string bytes;
};

// The patch list of a 100-byte target: the size line, then the entries' lines, each ended by LF.
std::string ListFor(const std::vector<std::string>& entry_lines) {
  // Each entry is two lines, an offset and then a data file name. For example {"90", "ten.bin"}
  // gives "100\n90\nten.bin\n".
  std::string list = "100\n";
  for (const std::string& line : entry_lines) list += line + "\n";
  return list;
}

// Lists only the top level of the scratch folder, sorted so the result does not depend on
// directory order. Files made inside a subfolder do not show here.
std::vector<std::string> FolderEntries(const Scratch& scratch) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(scratch.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Takes its argument by value and sorts that copy, so the caller's order is left as it was.
std::vector<std::string> SortedNames(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// --- Forward -----------------------------------------------------------------------------------

// A data file whose content must stand in the target at the offset afterwards.
struct Placed {
  int64_t offset;
  std::string data_file;
};

// entry_lines are the raw list lines after the size line, lines is the exact expected output, and
// placed lists every range that must change in the target.
struct ForwardRow {
  const char* name;
  std::vector<std::string> entry_lines;
  std::vector<DataFile> data_files;
  std::vector<std::string> lines;
  std::vector<Placed> placed;
  const char* linux_only = nullptr;  // why the row does not hold for the Windows program
};

// Rows show as their names in test output.
using tarnwick::test_support::PrintTo;

class ForwardEntryRows : public ::testing::TestWithParam<ForwardRow> {};

// The run must change the target only where a data file was placed. Every other byte, every data
// file and the set of names in the folder must stay as they were.
TEST_P(ForwardEntryRows, PatchOnlyTheirOwnRangeAndReportIt) {
  const ForwardRow& row = GetParam();
  // Only rows that give a reason call TARNWICK_LINUX_ONLY. Rows without one run on every platform.
  if (row.linux_only != nullptr) {
    TARNWICK_LINUX_ONLY(row.linux_only);
  }
  Scratch scratch;
  // The target as it stands before the run, kept to compare every byte afterwards.
  const std::string before = DistinctBytes(kTargetSize, 1);
  scratch.Write("target.bin", before);
  scratch.Write("list.txt", ListFor(row.entry_lines));
  // Starts with the two files the test itself writes. Any name beyond these and the data files
  // after the run fails the check at the end.
  std::vector<std::string> expected_names = {"target.bin", "list.txt"};
  for (const DataFile& file : row.data_files) {
    scratch.Write(file.name, file.bytes);
    expected_names.push_back(file.name);
  }

  // There is no third argument, so the entries run in the forward direction.
  const Outcome outcome = RunProgram(scratch, {.arguments = {"target.bin", "list.txt"}});

  // The whole output is compared, so an extra, missing or reordered line fails the row.
  EXPECT_EQ(outcome.output, Lines(row.lines));
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(outcome.exit_status, 0);
  const std::string after = scratch.Read("target.bin");
  std::vector<ByteRange> ranges;
  // The length of each range comes from the data file as read after the run. The loop below also
  // checks that this file still holds what was written.
  for (const Placed& placed : row.placed) {
    const std::string bytes = scratch.Read(placed.data_file);
    ranges.push_back({placed.offset, static_cast<int64_t>(bytes.size())});
    EXPECT_EQ(after.substr(static_cast<size_t>(placed.offset), bytes.size()), bytes)
        << placed.data_file << " at " << placed.offset;
  }
  // A row with no placed ranges, such as EndsOneBytePastTheEnd, requires the whole target to be
  // unchanged.
  ExpectUnchangedOutside(before, after, ranges);
  for (const DataFile& file : row.data_files) EXPECT_EQ(scratch.Read(file.name), file.bytes);
  EXPECT_EQ(FolderEntries(scratch), SortedNames(expected_names)) << "files were made or removed";
}

// The sizes 0, 1, 10 and 4 reach the target's end exactly from chosen offsets. ten.bin at 90
// covers bytes 90 to 99, and at 91 it would end one past the last byte.
const std::vector<DataFile> kUsualFiles = {
    {"empty.bin", ""}, {"one.bin", "1"}, {"ten.bin", "0123456789"}, {"fix.bin", "ABCD"}};

// An entry may end exactly at byte 100 but not beyond it. empty.bin at 100 is a SKIP, while at 101
// it is an error. An error does not stop later entries: fix.bin is still placed at 3, but the
// summary becomes "Wrong patch.". A negative or unparsable offset gives no line at all. "0x10" and
// "  007" are reported as 16 and 7.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, ForwardEntryRows,
    ::testing::Values(
        ForwardRow{"EmptyFileAtTheTargetsEnd",
                   {"100", "empty.bin"},
                   kUsualFiles,
                   {"SKIP: offset 100; bytes: 0", "Successfully patched!"}},
        ForwardRow{"EmptyFileOnePastTheEnd",
                   {"101", "empty.bin"},
                   kUsualFiles,
                   {"ERROR: an offset too big!", "Wrong patch."}},
        ForwardRow{"EndsAtTheLastByte",
                   {"90", "ten.bin"},
                   kUsualFiles,
                   {"OK: Patched at offset 90; bytes: 10", "Successfully patched!"},
                   {{90, "ten.bin"}}},
        ForwardRow{"EndsOneBytePastTheEnd",
                   {"91", "ten.bin"},
                   kUsualFiles,
                   {"ERROR: an offset too big!", "Wrong patch."}},
        ForwardRow{
            "LargestOffsetAndTheRunGoesOn",
            {"9223372036854775807", "one.bin", "3", "fix.bin"},
            kUsualFiles,
            {"ERROR: an offset too big!", "OK: Patched at offset 3; bytes: 4", "Wrong patch."},
            {{3, "fix.bin"}}},
        ForwardRow{"OneByteAtTheLastByte",
                   {"99", "one.bin"},
                   kUsualFiles,
                   {"OK: Patched at offset 99; bytes: 1", "Successfully patched!"},
                   {{99, "one.bin"}}},
        ForwardRow{"AtOffsetZero",
                   {"0", "fix.bin"},
                   kUsualFiles,
                   {"OK: Patched at offset 0; bytes: 4", "Successfully patched!"},
                   {{0, "fix.bin"}}},
        ForwardRow{"OffsetShownAsItsParsedValue",
                   {"0x10", "ten.bin", "  007", "one.bin"},
                   kUsualFiles,
                   {"OK: Patched at offset 16; bytes: 10", "OK: Patched at offset 7; bytes: 1",
                    "Successfully patched!"},
                   {{16, "ten.bin"}, {7, "one.bin"}}},
        ForwardRow{"NegativeOffsetAbsentFile",
                   {"-5", "absent.bin"},
                   kUsualFiles,
                   {"Successfully patched!"}},
        ForwardRow{
            "NegativeOffsetPresentFile", {"-1", "fix.bin"}, kUsualFiles, {"Successfully patched!"}},
        ForwardRow{"UnparsableOffsetAbsentFile",
                   {"abc", "absent.bin"},
                   kUsualFiles,
                   {"Successfully patched!"}},
        ForwardRow{"AbsentDataFile",
                   {"0", "absent.bin"},
                   kUsualFiles,
                   {"ERROR: a data file does not exist!", "Wrong patch."}},
        ForwardRow{"EmptyName",
                   {"0", ""},
                   kUsualFiles,
                   {"ERROR: a data file does not exist!", "Wrong patch."}},
        ForwardRow{"FolderAsName",
                   {"0", "."},
                   kUsualFiles,
                   {"ERROR: a data file does not exist!", "Wrong patch."}},
        ForwardRow{"NameTakenByteForByte",
                   {"0", "fix.bin ", "1", " fix.bin"},
                   kUsualFiles,
                   {"ERROR: a data file does not exist!", "ERROR: a data file does not exist!",
                    "Wrong patch."},
                   {},
                   "Windows drops blanks at the end of a name"}),
    tarnwick::test_support::RowName());

// --- Reverse -----------------------------------------------------------------------------------

// A data file that must hold the target's bytes from the offset afterwards, as many as it held.
struct Taken {
  std::string data_file;
  int64_t offset;
};

// taken lists the data files that must hold target bytes afterwards. created lists names that must
// appear as empty regular files.
struct ReverseRow {
  const char* name;
  std::vector<std::string> entry_lines;
  std::vector<DataFile> data_files;
  std::vector<std::string> lines;  // after "Reverse patching!"
  std::vector<Taken> taken;
  std::vector<std::string> created;  // data files that must exist afterwards, empty
};

// Rows show as their names in test output.
using tarnwick::test_support::PrintTo;

class ReverseEntryRows : public ::testing::TestWithParam<ReverseRow> {};

TEST_P(ReverseEntryRows, FillTheDataFilesAndLeaveTheTargetAlone) {
  const ReverseRow& row = GetParam();
  Scratch scratch;
  const std::string target = DistinctBytes(kTargetSize, 2);
  scratch.Write("target.bin", target);
  scratch.Write("list.txt", ListFor(row.entry_lines));
  // Every run gets a folder and a dangling link so that rows can name them. Both are in
  // expected_names, so each must still be there afterwards.
  fs::create_directory(scratch.path() / "folder");
  // The link points at "nowhere.bin", which is never written, so the name exists only as a link.
  fs::create_symlink("nowhere.bin", scratch.path() / "dangling.bin");
  std::vector<std::string> expected_names = {"target.bin", "list.txt", "folder", "dangling.bin"};
  for (const DataFile& file : row.data_files) {
    scratch.Write(file.name, file.bytes);
    expected_names.push_back(file.name);
  }
  expected_names.insert(expected_names.end(), row.created.begin(), row.created.end());

  // The third argument "reverse" selects the reverse direction, whose output starts with "Reverse
  // patching!".
  const Outcome outcome = RunProgram(scratch, {.arguments = {"target.bin", "list.txt", "reverse"}});

  std::vector<std::string> lines = {"Reverse patching!"};
  lines.insert(lines.end(), row.lines.begin(), row.lines.end());
  EXPECT_EQ(outcome.output, Lines(lines));
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(outcome.exit_status, 0);
  // In reverse the target is only read, so it must be byte for byte as written.
  EXPECT_EQ(scratch.Read("target.bin"), target);
  for (const DataFile& file : row.data_files) {
    // A data file named in taken must hold the target's bytes from its offset, as many as it held
    // before. For example, three.bin at 16 must equal target.substr(16, 3). Every other data file
    // must be unchanged.
    const auto taken = std::find_if(row.taken.begin(), row.taken.end(),
                                    [&](const Taken& t) { return t.data_file == file.name; });
    const std::string expected =
        taken == row.taken.end()
            ? file.bytes
            : target.substr(static_cast<size_t>(taken->offset), file.bytes.size());
    EXPECT_EQ(scratch.Read(file.name), expected) << file.name;
  }
  // Each created name must be a regular file, not a folder or link, and must be empty.
  for (const std::string& name : row.created) {
    EXPECT_TRUE(fs::is_regular_file(scratch.path() / name)) << name;
    EXPECT_EQ(scratch.Read(name), "") << name;
  }
  EXPECT_EQ(FolderEntries(scratch), SortedNames(expected_names)) << "files were made or removed";
}

// The sizes 0, 3 and 10 let ten.bin end exactly at byte 99 from offset 90.
const std::vector<DataFile> kReverseFiles = {
    {"empty.bin", ""}, {"three.bin", "xyz"}, {"ten.bin", "----------"}};

// An absent name is created empty with a warning, whatever its offset. A later entry with the same
// name then reads 0 bytes and skips. A name that cannot be created (empty, in a missing folder, a
// folder, a dangling link, or holding a zero byte) gives the warning and then "FATAL ERROR!", and
// the later three.bin entry leaves its file unchanged. A negative or unparsable offset creates
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, ReverseEntryRows,
    ::testing::Values(
        ReverseRow{"ThreeBytesAt16",
                   {"16", "three.bin"},
                   kReverseFiles,
                   {"OK: Patched at offset 16; bytes: 3", "Successfully patched!"},
                   {{"three.bin", 16}}},
        ReverseRow{"EndsAtTheLastByte",
                   {"90", "ten.bin"},
                   kReverseFiles,
                   {"OK: Patched at offset 90; bytes: 10", "Successfully patched!"},
                   {{"ten.bin", 90}}},
        ReverseRow{"EndsOneBytePastTheEnd",
                   {"91", "ten.bin"},
                   kReverseFiles,
                   {"ERROR: an offset too big!", "Wrong patch."}},
        ReverseRow{"EmptyFileStaysEmpty",
                   {"100", "empty.bin"},
                   kReverseFiles,
                   {"SKIP: offset 100; bytes: 0", "Successfully patched!"}},
        ReverseRow{"AbsentFileIsCreatedEmpty",
                   {"16", "new.bin", "0", "three.bin"},
                   kReverseFiles,
                   {"WARNING: new data file created (new.bin)", "OK: Patched at offset 0; bytes: 3",
                    "Successfully patched!"},
                   {{"three.bin", 0}},
                   {"new.bin"}},
        ReverseRow{"CreatedFileServesALaterEntry",
                   {"5", "new.bin", "5", "new.bin"},
                   kReverseFiles,
                   {"WARNING: new data file created (new.bin)", "SKIP: offset 5; bytes: 0",
                    "Successfully patched!"},
                   {},
                   {"new.bin"}},
        ReverseRow{"CreatedWhateverTheOffset",
                   {"5000", "new.bin"},
                   kReverseFiles,
                   {"WARNING: new data file created (new.bin)", "Successfully patched!"},
                   {},
                   {"new.bin"}},
        ReverseRow{"NegativeOffsetAbsentFile",
                   {"-5", "new.bin"},
                   kReverseFiles,
                   {"Successfully patched!"}},
        ReverseRow{"UnparsableOffsetAbsentFile",
                   {"abc", "new.bin"},
                   kReverseFiles,
                   {"Successfully patched!"}},
        ReverseRow{"EmptyName",
                   {"0", "", "0", "three.bin"},
                   kReverseFiles,
                   {"WARNING: new data file created ()", "FATAL ERROR!"}},
        ReverseRow{"MissingFolder",
                   {"0", "no-folder/new.bin", "0", "three.bin"},
                   kReverseFiles,
                   {"WARNING: new data file created (no-folder/new.bin)", "FATAL ERROR!"}},
        ReverseRow{"FolderAsName",
                   {"0", "folder", "0", "three.bin"},
                   kReverseFiles,
                   {"WARNING: new data file created (folder)", "FATAL ERROR!"}},
        ReverseRow{"DanglingLinkAsName",
                   {"0", "dangling.bin", "0", "three.bin"},
                   kReverseFiles,
                   {"WARNING: new data file created (dangling.bin)", "FATAL ERROR!"}},
        ReverseRow{"NameHoldingAZeroByte",
                   {"0", "new\0.bin"s, "0", "three.bin"},
                   kReverseFiles,
                   {"WARNING: new data file created (new\0.bin)"s, "FATAL ERROR!"}}),
    tarnwick::test_support::RowName());

// The created file lies inside "sub", where FolderEntries does not look, so it is checked directly
// by its path.
TEST(ReverseEntry, AnAbsentDataFileInAFolderIsCreatedThere) {
  Scratch scratch;
  scratch.Write("target.bin", DistinctBytes(kTargetSize, 3));
  scratch.Write("list.txt", ListFor({"0", "sub/new.bin"}));
  fs::create_directory(scratch.path() / "sub");
  const Outcome outcome = RunProgram(scratch, {.arguments = {"target.bin", "list.txt", "reverse"}});
  EXPECT_EQ(outcome.output,
            Lines({"Reverse patching!", "WARNING: new data file created (sub/new.bin)",
                   "Successfully patched!"}));
  EXPECT_TRUE(fs::is_regular_file(scratch.path() / "sub/new.bin"));
  EXPECT_EQ(scratch.Read("sub/new.bin"), "");
}

}  // namespace
}  // namespace tarnwick::e2e
