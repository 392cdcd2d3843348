// tarnwick-check from outside: every entry the run skips without a word named with its line, the
// outcome and exit status of each kind of list, and a check that writes nothing and reads only
// the bytes the list names.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/companions/companion_runs.h"
#include "tests/e2e/harness.h"
#include "tests/support/row_names.h"

namespace tarnwick::e2e {
namespace {

using namespace std::string_literals;

// A 256-byte target of zeros and fix.bin ("AB"), beside the list.
void WriteTargetAndData(const Scratch& scratch) {
  // Every byte of the target is zero, so "AB" from fix.bin differs at any offset in range: an
  // entry the run takes with fix.bin patches, and one it skips leaves the outcome "already
  // patched".
  scratch.Write("target.bin", std::string(256, '\0'));
  scratch.Write("fix.bin", "AB");
}

// One list, with the lines the check writes for its entries and the exact output tarnwick writes
// for the same list. The defaults suit rows whose one read entry patches fix.bin into the target.
struct SkipRow {
  const char* name;
  std::string list;
  // These lines sit between the checksum line and the size line of the expected output, in order.
  std::vector<std::string> check_lines;  // all but the size line and the outcome
  std::vector<std::string> run_lines;    // what tarnwick itself writes for the same list
  std::string outcome = "would patch";
  int status = 1;
};

using tarnwick::test_support::PrintTo;

class SilentSkipRows : public ::testing::TestWithParam<SkipRow> {};

// Both programs run in the same scratch folder. The check goes first, so the run would change the
// target only after the check has read it.
TEST_P(SilentSkipRows, AreNamedWithTheirLineWhereTheRunSaysNothing) {
  const SkipRow& row = GetParam();
  Scratch scratch;
  WriteTargetAndData(scratch);
  scratch.Write("list.txt", row.list);

  const Outcome check = RunCheck(scratch, {"target.bin", "list.txt"});
  // Lists written by hand come without a checksum file.
  std::vector<std::string> expected = {"list.sha256: no such file; the set cannot be verified"};
  // Expected order: the missing-checksum line, the row's entry lines, the size line, then the
  // outcome.
  expected.insert(expected.end(), row.check_lines.begin(), row.check_lines.end());
  expected.push_back("target: 256 bytes, as the list declares");
  expected.push_back("outcome: " + row.outcome);
  EXPECT_EQ(SplitLines(check.output), expected);
  EXPECT_EQ(check.exit_status, row.status);
  EXPECT_EQ(check.error, "");

  // What the check predicts is what the run does: no line for a skipped entry.
  const Outcome run = RunTarnwick(scratch, {"target.bin", "list.txt"});
  // The whole output is compared, not just its last line, so a skipped entry must leave no line at
  // all in the run's output.
  EXPECT_EQ(run.output, Lines(row.run_lines));
}

// Rows add the reason after it, such as "(a tab before the number)".
const std::string kSkipped = "skipped without a word: the offset line is not a number";

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, SilentSkipRows,
    ::testing::Values(
        SkipRow{
            "BlankAfterTheOffset",
            "256\r\n16\r\nfix.bin\r\n42 \r\nfix.bin\r\n",
            {"line 2: offset 16, \"fix.bin\", 2 bytes: differs; the run writes \"OK: Patched at "
             "offset 16; bytes: 2\"",
             "line 4: offset \"42 \", \"fix.bin\": " + kSkipped + " (a blank after the number)"},
            {"OK: Patched at offset 16; bytes: 2", "Successfully patched!"}},
        SkipRow{
            "TabBeforeTheOffset",
            "256\n\t42\nfix.bin\n",
            {"line 2: offset \"\\t42\", \"fix.bin\": " + kSkipped + " (a tab before the number)"},
            {"Successfully patched!"},
            "already patched",
            0},
        SkipRow{"BlankLineShiftingThePairs",
                "256\n\n16\nfix.bin\n",
                {"line 2: offset \"\", \"16\": " + kSkipped +
                     " (the line is empty); a blank line here shifts the pairs of every later line",
                 "line 4: offset \"fix.bin\", \"\": " + kSkipped},
                {"Successfully patched!"},
                "already patched",
                0},
        SkipRow{"CtrlZEndingTheList",
                "256\n16\nfix.bin\n\x1a"
                "20\nfix.bin\n",
                {"line 2: offset 16, \"fix.bin\", 2 bytes: differs; the run writes \"OK: Patched "
                 "at offset 16; bytes: 2\"",
                 "line 4: a Ctrl-Z ends the list here; the run never reads the 11 bytes after it"},
                {"OK: Patched at offset 16; bytes: 2", "Successfully patched!"}},
        SkipRow{"CtrlZInsideAnOffsetLine",
                "256\n1\x1a"
                "6\nfix.bin\n",
                {"line 2: offset 1, \"\": data file missing; the run writes \"ERROR: a data file "
                 "does not exist!\"",
                 "line 2: a Ctrl-Z ends the list here; the run never reads the 10 bytes after it"},
                {"ERROR: a data file does not exist!", "Wrong patch."},
                "broken list: the run would report an error and end with \"Wrong patch.\"",
                2},
        SkipRow{"NegativeOffset",
                "256\n-5\nfix.bin\n",
                {"line 2: offset -5, \"fix.bin\": skipped without a word: the offset is negative"},
                {"Successfully patched!"},
                "already patched",
                0},
        SkipRow{"NameLineHoldingANumber",
                "256\nfix.bin\n16\n",
                {"line 2: offset \"fix.bin\", \"16\": " + kSkipped +
                 "; its name line holds a number: are the pairs shifted?"},
                {"Successfully patched!"},
                "already patched",
                0},
        SkipRow{"TrailingBlankLine",
                "256\n16\nfix.bin\n\n",
                {"line 2: offset 16, \"fix.bin\", 2 bytes: differs; the run writes \"OK: Patched "
                 "at offset 16; bytes: 2\"",
                 "line 4: offset \"\", \"\": " + kSkipped + " (the line is empty)"},
                {"OK: Patched at offset 16; bytes: 2", "Successfully patched!"}}),
    tarnwick::test_support::RowName());

// Read past the Ctrl-Z, the missing.bin entry would make the list broken with status 2. The run
// stops at the Ctrl-Z, so only the fix.bin entry counts: "would patch", status 1.
TEST(CtrlZEndingTheList, ChangesTheOutcomeOnlyByWhatItHides) {
  Scratch scratch;
  WriteTargetAndData(scratch);
  // The entry after the Ctrl-Z names a missing file; the run never sees it.
  scratch.Write("list.txt",
                "256\n16\nfix.bin\n\x1a"
                "20\nmissing.bin\n");
  const Outcome check = RunCheck(scratch, {"target.bin", "list.txt"});
  EXPECT_EQ(LastLine(check.output), "outcome: would patch");
  EXPECT_EQ(check.exit_status, 1);
}

// --- Outcomes and exit statuses ------------------------------------------------------------------

struct OutcomeRow {
  const char* name;
  std::string list;
  std::vector<std::string> arguments;
  std::string last_line;  // of standard output; empty where there is none
  std::string error;      // standard error, without its line end
  int status;
  // Only the UndoListThatDoesNotPair row sets it and names undo.txt among its arguments.
  std::string undo_list;  // written as undo.txt where not empty
};

using tarnwick::test_support::PrintTo;

class OutcomeRows : public ::testing::TestWithParam<OutcomeRow> {};

TEST_P(OutcomeRows, EndWithTheRunsOutcomeAndTheirStatus) {
  const OutcomeRow& row = GetParam();
  Scratch scratch;
  WriteTargetAndData(scratch);
  // applied.bin matches the all-zero target at offset 0, so an entry naming it counts as applied
  // already. WouldPatch mixes one such entry with one fix.bin entry that still differs.
  scratch.Write("applied.bin", std::string(256, '\0'));
  scratch.Write("list.txt", row.list);
  // The other rows leave undo.txt absent, and their arguments never name it.
  if (!row.undo_list.empty()) scratch.Write("undo.txt", row.undo_list);
  const Outcome check = RunCheck(scratch, row.arguments);
  EXPECT_EQ(LastLine(check.output), row.last_line) << check.output;
  EXPECT_EQ(LastLine(check.error), row.error);
  EXPECT_EQ(check.exit_status, row.status);
}

// The argument list that most rows share.
const std::vector<std::string> kTargetAndList = {"target.bin", "list.txt"};

// Statuses: 0 when every entry is applied already, 1 when some entry would change the target, 2
// for any error. Errors about arguments or files come on standard error with no output line, so
// their last_line is empty. SizeMismatch declares 255 for the 256-byte target. NoEntries has no
// line end after its size.
INSTANTIATE_TEST_SUITE_P(
    Lists, OutcomeRows,
    ::testing::Values(
        OutcomeRow{"AlreadyPatched", "256\n0\napplied.bin\n", kTargetAndList,
                   "outcome: already patched", "", 0},
        OutcomeRow{"NoEntries", "256", kTargetAndList, "outcome: already patched", "", 0},
        OutcomeRow{"WouldPatch", "256\n0\napplied.bin\n9\nfix.bin\n", kTargetAndList,
                   "outcome: would patch", "", 1},
        OutcomeRow{"MissingDataFile", "256\n9\nnone.bin\n", kTargetAndList,
                   "outcome: broken list: the run would report an error and end with \"Wrong "
                   "patch.\"",
                   "", 2},
        OutcomeRow{"SizeMismatch", "255\n9\nfix.bin\n", kTargetAndList,
                   "outcome: size mismatch: the run would change nothing", "", 2},
        OutcomeRow{"SizeLineNotANumber", "256 \n9\nfix.bin\n", kTargetAndList, "",
                   "tarnwick-check: list.txt: line 1 \"256 \" is not a number (a blank after the "
                   "number); the run would say \"TXT file open error!\"",
                   2},
        OutcomeRow{"MissingList",
                   "",
                   {"target.bin", "none.txt"},
                   "",
                   "tarnwick-check: none.txt: no such file; the run would say \"TXT file error! "
                   "Execute without arguments for help.\"",
                   2},
        OutcomeRow{"MissingTarget",
                   "256\n",
                   {"none.bin", "list.txt"},
                   "",
                   "tarnwick-check: none.bin: no such file; the run would say \"Target file "
                   "error! Execute without arguments for help.\"",
                   2},
        OutcomeRow{"UndoListThatDoesNotPair",
                   "256\n9\nfix.bin\n",
                   {"target.bin", "list.txt", "undo.txt"},
                   "outcome: cannot tell: a file the check needs cannot be read or does not pair",
                   "",
                   2,
                   "256\n10\nfix.bin\n"},
        OutcomeRow{"UnknownOption",
                   "256\n",
                   {"--quiet", "target.bin", "list.txt"},
                   "",
                   "tarnwick-check: unknown option --quiet (tarnwick-check --help tells more)",
                   2},
        OutcomeRow{"TooFewNames",
                   "256\n",
                   {"target.bin"},
                   "",
                   "tarnwick-check: too few names: 1 given, the program takes TARGET LIST "
                   "[UNDO_LIST] (tarnwick-check --help tells more)",
                   2}),
    tarnwick::test_support::RowName());

// The undo list's second line holds offset 10 where the list's second line holds 9. Element 1 is
// the first entry line, after the checksum line, and it names both offsets.
TEST(UndoListThatDoesNotPair, NamesTheLineAndTheOffsetItHasInstead) {
  Scratch scratch;
  WriteTargetAndData(scratch);
  scratch.Write("list.txt", "256\n9\nfix.bin\n");
  scratch.Write("undo.txt", "256\n10\nfix.bin\n");
  const Outcome check = RunCheck(scratch, {"target.bin", "list.txt", "undo.txt"});
  EXPECT_EQ(
      SplitLines(check.output).at(1),
      "line 2: offset 9, \"fix.bin\", 2 bytes: the undo list does not pair here: its entry "
      "on line 2 has the offset line \"10\"; the run writes \"OK: Patched at offset 9; bytes: "
      "2\"");
}

// --- Reading only
// ----------------------------------------------------------------------------------

// A sanitized build makes the folders of its report files (ASAN_OPTIONS' log_path) as it starts:
// that is the sanitizer's doing, not the check's.
bool MakesSanitizerReportFolder(const std::string& call) {
  // The value of log_path runs from just after "log_path=" (9 characters) to the next ':' or, with
  // none, to the end, since substr clamps a count that runs past it.
  const char* options = std::getenv("ASAN_OPTIONS");
  const std::string_view text = options == nullptr ? "" : options;
  const size_t start = text.find("log_path=");
  // A call is excused only as a mkdir with log_path set. Seven is the length of `mkdir("`, so the
  // name starts there and ends at the next quote.
  if (!call.starts_with("mkdir(\"") || start == std::string_view::npos) return false;
  const std::string_view log_path = text.substr(start + 9, text.find(':', start) - start - 9);
  const size_t name_end = call.find('"', 7);
  // Only a directory that the report path starts with is excused. Any other mkdir still fails the
  // test below.
  return name_end != std::string::npos && log_path.starts_with(call.substr(7, name_end - 7));
}

// The target is just over 4 GiB and sparse, so reading it whole would take long and show in the
// byte count. The first offset, 2^32, needs more than 32 bits.
TEST(CheckOfAHugeSparseTarget, OpensNothingForWritingAndReadsOnlyTheNamedBytes) {
  TARNWICK_LINUX_ONLY("traced with strace");
  if (!std::filesystem::exists("/usr/bin/strace")) GTEST_SKIP() << "needs strace";
  Scratch scratch;
  const int64_t size = (int64_t{1} << 32) + 100;
  WriteSparse(scratch / "target.bin", size, {{int64_t{1} << 32, "AB"}});
  scratch.Write("fix.bin", "AB");
  scratch.Write("other.bin", "CDEF");
  scratch.Write("list.txt", std::to_string(size) + "\n4294967296\nfix.bin\n7\nother.bin\n");

  size_t bytes_read_from_target = 0;
  int target_descriptor = -1;
  for (const std::string& call : TracedFileCalls(scratch, {"target.bin", "list.txt"})) {
    if (MakesSanitizerReportFolder(call)) continue;
    // Any of these in a traced call would mean a file opened for writing, or a change to the
    // folder or to a file.
    for (const char* writing : {"O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC", "pwrite64(", "mkdir(",
                                "unlink(", "rename", "copy_file_range("}) {
      EXPECT_EQ(call.find(writing), std::string::npos) << call;
    }
    // The descriptor is the call's result, the text after its last '='.
    if (call.find("openat(AT_FDCWD, \"target.bin\"") != std::string::npos) {
      target_descriptor = std::stoi(call.substr(call.rfind('=') + 1));
    }
    // Until target.bin is opened, the descriptor is -1 and no pread64 counts. Reads of the list or
    // the data files use other descriptors and are not counted.
    const std::string read_prefix = "pread64(" + std::to_string(target_descriptor) + ",";
    if (target_descriptor >= 0 && call.starts_with(read_prefix)) {
      // Adds the bytes each read returned, taken from the text after the last '=', not the count
      // asked for.
      bytes_read_from_target += std::stoul(call.substr(call.rfind('=') + 1));
    }
  }
  EXPECT_GE(target_descriptor, 0);
  // Only the two named ranges are read: 2 bytes at offset 2^32 for fix.bin and 4 bytes at offset 7
  // for other.bin.
  EXPECT_EQ(bytes_read_from_target, 2u + 4u);
}

}  // namespace
}  // namespace tarnwick::e2e
