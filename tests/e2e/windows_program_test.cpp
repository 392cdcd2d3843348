// Rows of the Windows program alone, run through Wine: what a Linux process cannot hand to a
// Windows program is given by launcher.exe (an exact command line, no standard handle, a Windows
// pipe whose other end has gone), and names behave as Windows names.
//
// Where Wine differs from Windows: it keeps a Windows name on the Unix side in UTF-8 (the code
// pages follow the Linux locale: ANSI 1252 and OEM 437 under C.UTF-8, which tests/windows-run
// sets), so a name byte above 127 is found on disk in its UTF-8 form.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/support/row_names.h"

namespace tarnwick::e2e {
namespace {

const char* const kWindowsOnly = "rows of the Windows program";
const char* const kPatched = "Successfully patched!";
const char* const kReverse = "Reverse patching!";
const char* const kTargetError = "Target file error! Execute without arguments for help.";
const char* const kListError = "TXT file error! Execute without arguments for help.";

// An 8-byte target and a list that declares 8 bytes and holds no entry.
const char* const kTargetBytes = "ABCDEFGH";
const char* const kListText = "8\r\n";

// The Unix name under which Wine keeps a Windows name of the ANSI code page 1252: its bytes from
// 160 up are Latin-1 and go to disk in UTF-8.
std::string OnDisk(const std::string& windows_name) {
  std::string unix_name;
  for (const char byte : windows_name) {
    const auto code = static_cast<unsigned char>(byte);
    if (code < 160) {
      unix_name += byte;
    } else {
      unix_name += static_cast<char>(0xC0 | (code >> 6));
      unix_name += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return unix_name;
}

// How launcher.exe sets up the program's standard input and output (standard error is the
// harness's file).
struct Handles {
  const char* input = "inherit";   // or "none", "writer-gone"
  const char* output = "inherit";  // or "none", "reader-gone"
};

// Starts PROGRAM (a name relative to the scratch folder) through launcher.exe with exactly
// COMMAND_LINE as its raw command line: Wine would rebuild a command line from Unix arguments.
Outcome Launch(const Scratch& scratch, const std::string& program, const std::string& command_line,
               const Handles& handles = {}) {
  scratch.Write("command-line.txt", command_line);
  return RunProgram(scratch,
                    {.arguments = {handles.input, handles.output, program, "command-line.txt"},
                     .program = WindowsToolPath("launcher.exe"),
                     .timeout_seconds = 10});
}

// --- Raw command lines -------------------------------------------------------------------------

struct CommandLineRow {
  const char* name;
  std::string command_line;  // the whole line, the program's own name first
  std::string output;        // the program's standard output
};

using tarnwick::test_support::PrintTo;

class RawCommandLineRows : public ::testing::TestWithParam<CommandLineRow> {};

// The scratch folder holds the program, the target game.dat under several names, and list.txt.
TEST_P(RawCommandLineRows, AreSplitByTheProgramsOwnRules) {
  TARNWICK_WINDOWS_ONLY(kWindowsOnly);
  const CommandLineRow& row = GetParam();
  Scratch scratch;
  CopyProgram(scratch, "Tarnwick.exe");
  for (const std::string target : {"game.dat", "my game.dat", "my g\xe9me\xa0.dat"})
    scratch.Write(OnDisk(target), kTargetBytes);
  for (const std::string list : {"list.txt", "l\xefst.txt"}) scratch.Write(OnDisk(list), kListText);

  const Outcome outcome = Launch(scratch, "Tarnwick.exe", row.command_line);

  EXPECT_FALSE(outcome.timed_out);
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_EQ(outcome.output, row.output);
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(scratch.Read("game.dat"), kTargetBytes);
}

INSTANTIATE_TEST_SUITE_P(
    Splitting, RawCommandLineRows,
    ::testing::Values(
        CommandLineRow{"QuotedNameWithBlanks", "Tarnwick.exe \"my game.dat\" list.txt",
                       Lines({kPatched})},
        CommandLineRow{"OnlyAPairOfQuotesIsNoArgument", "Tarnwick.exe \"\"", HelpScreen()},
        CommandLineRow{"SeveralPairsOfQuotesAreNoArgument", "Tarnwick.exe \"\"\"\" \"\"",
                       HelpScreen()},
        // Two arguments: the word after the quotes is the list, and the mode stays forward.
        CommandLineRow{"PairOfQuotesBetweenWordsIsPassedOver",
                       "Tarnwick.exe game.dat \"\" list.txt", Lines({kPatched})},
        CommandLineRow{"QuotedAndPlainStretchesJoin", "Tarnwick.exe ga\"me.d\"at \"list\".txt",
                       Lines({kPatched})},
        CommandLineRow{"QuoteOpenToTheEndOfTheLine", "Tarnwick.exe game.dat \"list.txt",
                       Lines({kPatched})},
        // The blank inside the open quote joins "r" to the list's name.
        CommandLineRow{"BlankInAnUnclosedQuoteIsOrdinary", "Tarnwick.exe game.dat \"list.txt r",
                       Lines({kListError})},
        CommandLineRow{"ControlCharactersSeparate", "Tarnwick.exe\tgame.dat\x01list.txt\x1f\x0br",
                       Lines({kReverse, kPatched})},
        CommandLineRow{"RunsOfSeparatorsAreOne", "Tarnwick.exe \t\x02 game.dat\r\n\x1flist.txt",
                       Lines({kPatched})},
        CommandLineRow{"BytesAbove127AreOrdinary",
                       "Tarnwick.exe my\" g\xe9me\xa0\".dat l\xefst.txt", Lines({kPatched})},
        CommandLineRow{"FirstWordIsTheProgramsNameWhateverItSays",
                       "\"C:\\Program Files\\Patcher.exe\" game.dat list.txt r",
                       Lines({kReverse, kPatched})},
        // The empty first word is no word: game.dat becomes the program's name, list.txt the
        // target, and the list is the default one beside the program, which does not exist.
        CommandLineRow{"PairOfQuotesFirstIsNoProgramName", "\"\" game.dat list.txt",
                       Lines({kListError})},
        CommandLineRow{"QuotesDoNotHideAnAbsentTarget", "Tarnwick.exe \"game .dat\"",
                       Lines({kTargetError})}),
    tarnwick::test_support::RowName());

// --- Standard handles --------------------------------------------------------------------------

// Whether the distance from the start of the loaded image falls in a section of the PE file that
// is loaded executable: a point in the program's own code.
bool IsInExecutableSection(const std::string& program, uint64_t offset) {
  std::ifstream file(program, std::ios::binary);
  const auto read_at = [&](std::streamoff at, void* into, std::streamsize n) {
    file.seekg(at);
    return static_cast<bool>(file.read(static_cast<char*>(into), n));
  };
  uint32_t pe_header = 0;
  char signature[4] = {};
  if (!read_at(0x3C, &pe_header, 4) || !read_at(pe_header, signature, 4) ||
      std::memcmp(signature, "PE\0\0", 4) != 0) {
    ADD_FAILURE() << program << " is no PE file";
    return false;
  }
  uint16_t sections = 0;
  uint16_t optional_header_size = 0;
  read_at(pe_header + 6, &sections, 2);
  read_at(pe_header + 20, &optional_header_size, 2);
  const std::streamoff table = pe_header + 24 + optional_header_size;
  constexpr uint32_t kExecutable = 0x20000000;  // IMAGE_SCN_MEM_EXECUTE
  for (uint16_t i = 0; i < sections; ++i) {
    uint32_t size = 0, address = 0, characteristics = 0;
    read_at(table + 40 * i + 8, &size, 4);
    read_at(table + 40 * i + 12, &address, 4);
    read_at(table + 40 * i + 36, &characteristics, 4);
    if ((characteristics & kExecutable) != 0 && offset >= address && offset < address + size) {
      return true;
    }
  }
  return false;
}

struct HandleRow {
  const char* name;
  Handles handles;
  std::string arguments;  // after the program's name on the command line
  int exit_status;
  std::string output;          // standard output's bytes (inherit only)
  const char* report_message;  // the report's second line (a regex), or nullptr for none
};

using tarnwick::test_support::PrintTo;

class StandardHandleRows : public ::testing::TestWithParam<HandleRow> {};

// The program lies in bin/ of the scratch folder: the report names its file without the folder.
TEST_P(StandardHandleRows, EndAsTheHandlesAllow) {
  TARNWICK_WINDOWS_ONLY(kWindowsOnly);
  const HandleRow& row = GetParam();
  Scratch scratch;
  const std::string program = CopyProgram(scratch, "bin/Tarnwick.exe");
  scratch.Write("game.dat", kTargetBytes);
  scratch.Write("list.txt", kListText);
  const std::string command_line = "Tarnwick.exe " + row.arguments;

  const Outcome outcome = Launch(scratch, "bin\\Tarnwick.exe", command_line, row.handles);

  EXPECT_FALSE(outcome.timed_out);
  EXPECT_EQ(outcome.exit_status, row.exit_status);
  EXPECT_EQ(outcome.output, row.output);
  EXPECT_EQ(scratch.Read("game.dat"), kTargetBytes);
  if (row.report_message == nullptr) {
    EXPECT_EQ(outcome.error, "");
    return;
  }
  EXPECT_THAT(outcome.error, ::testing::MatchesRegex(ReportHead("Tarnwick.exe") +
                                                     row.report_message + "\r\n\r\n"));
  // The failing point is the same place in the program's code in every run, wherever the image
  // was loaded.
  const std::optional<uint64_t> offset = ReportedOffset(outcome.error, "Tarnwick.exe");
  ASSERT_TRUE(offset.has_value()) << outcome.error;
  EXPECT_TRUE(IsInExecutableSection(program, *offset)) << std::hex << *offset;
  const Outcome again = Launch(scratch, "bin\\Tarnwick.exe", command_line, row.handles);
  EXPECT_EQ(ReportedOffset(again.error, "Tarnwick.exe"), offset);
}

INSTANTIATE_TEST_SUITE_P(
    Handles, StandardHandleRows,
    ::testing::Values(
        HandleRow{"NoStandardOutputForTheSummary",
                  {.output = "none"},
                  "game.dat list.txt",
                  1,
                  "",
                  "I/O error 105\\."},
        HandleRow{
            "NoStandardOutputForTheHelpScreen", {.output = "none"}, "", 1, "", "I/O error 105\\."},
        // The help screen fills a block at once: its hand-over meets the pipe without a reader.
        HandleRow{"PipeWithoutReaderForTheHelpScreen",
                  {.output = "reader-gone"},
                  "",
                  1,
                  "",
                  "I/O error 232\\."},
        // One line is only held; handing it over at the end fails, and that is ignored.
        HandleRow{"PipeWithoutReaderForOneHeldLine",
                  {.output = "reader-gone"},
                  "missing.dat",
                  0,
                  "",
                  nullptr},
        // The help screen is all out before the wait finds no standard input.
        HandleRow{"NoStandardInputForTheWait",
                  {.input = "none"},
                  "",
                  1,
                  HelpScreen(),
                  "I/O error 104\\."},
        // A Windows pipe read at its end fails with 109, which is the end of the input.
        HandleRow{"PipeWithoutWriterEndsTheWait",
                  {.input = "writer-gone"},
                  "",
                  0,
                  HelpScreen(),
                  nullptr}),
    tarnwick::test_support::RowName());

// --- Names -------------------------------------------------------------------------------------

struct NameRow {
  const char* name;
  std::vector<std::string> arguments;
  std::string list;
  std::vector<std::string> lines;
};

using tarnwick::test_support::PrintTo;

class OneFileTwoWindowsNames : public ::testing::TestWithParam<NameRow> {};

// Windows finds a name whatever its case: the other case names the same file, which its share
// mode keeps from being opened twice.
TEST_P(OneFileTwoWindowsNames, AreRefusedByTheShareMode) {
  TARNWICK_WINDOWS_ONLY(kWindowsOnly);
  const NameRow& row = GetParam();
  Scratch scratch;
  const std::string target = DistinctBytes(256, 7);
  scratch.Write("target.bin", target);
  scratch.Write("list.txt", row.list);
  scratch.Write("fix.bin", "ABCD");

  const Outcome outcome = RunProgram(scratch, {.arguments = row.arguments});

  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_EQ(outcome.output, Lines(row.lines));
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(scratch.Read("target.bin"), target);
  EXPECT_EQ(scratch.Read("list.txt"), row.list);
}

INSTANTIATE_TEST_SUITE_P(OtherCase, OneFileTwoWindowsNames,
                         ::testing::Values(NameRow{"DataFileIsTheTarget",
                                                   {"target.bin", "list.txt"},
                                                   "256\n0\nTARGET.BIN\n",
                                                   {"FATAL ERROR!"}},
                                           NameRow{"DataFileIsTheTargetReverse",
                                                   {"target.bin", "list.txt", "r"},
                                                   "256\n0\nTarget.Bin\n",
                                                   {kReverse, "FATAL ERROR!"}},
                                           NameRow{"DataFileIsTheList",
                                                   {"target.bin", "list.txt"},
                                                   "256\n0\nLIST.TXT\n",
                                                   {"FATAL ERROR!"}},
                                           NameRow{"TargetIsTheList",
                                                   {"LIST.TXT", "list.txt"},
                                                   "13\n0\nfix.bin\n",
                                                   {"Target file open error!"}}),
                         tarnwick::test_support::RowName());

// --- The report's code page --------------------------------------------------------------------

// The report goes to the console in its OEM code page; message lines go out as the bytes they
// are. A program file named Tarnwéck.exe shows é as 0xE9 in the ANSI code page 1252 and as 0x82
// in the OEM code page 437.
TEST(ReportCodePage, TheReportIsConvertedAndMessageLinesAreNot) {
  TARNWICK_WINDOWS_ONLY(kWindowsOnly);
  Scratch scratch;
  const std::string program = CopyProgram(scratch, OnDisk("Tarnw\xe9"
                                                          "ck.exe"));
  scratch.Write("target.bin", DistinctBytes(16, 8));
  scratch.Write("list.txt", "16\n0\nn\xe9w.bin\n");

  const Outcome report = Launch(scratch,
                                OnDisk("Tarnw\xe9"
                                       "ck.exe"),
                                "Tarnw\xe9"
                                "ck.exe",
                                {.output = "none"});
  EXPECT_EQ(report.exit_status, 1);
  EXPECT_THAT(report.error, ::testing::MatchesRegex(ReportHead("Tarnw\x82"
                                                               "ck.exe") +
                                                    "I/O error 105\\.\r\n\r\n"));

  const Outcome warning =
      RunProgram(scratch, {.arguments = {"target.bin", "list.txt", "r"}, .program = program});
  EXPECT_EQ(warning.output,
            Lines({kReverse, "WARNING: new data file created (n\xe9w.bin)", kPatched}));
  EXPECT_TRUE(scratch.Exists(OnDisk("n\xe9w.bin")));
}

}  // namespace
}  // namespace tarnwick::e2e
