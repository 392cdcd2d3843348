// The companion programs' help and version, which every author reads first.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tarnwick_version.h"
#include "tests/e2e/companions/companion_runs.h"
#include "tests/e2e/harness.h"

namespace tarnwick::e2e {
namespace {

// The name is the text the program must print in its NAME line and its version line, and the path
// is what RunProgram starts.
struct Program {
  const char* name;
  std::string path;
};

// Both companion programs, in a fixed order, so each test that loops here checks every one of them
// the same way.
std::vector<Program> Programs() {
  return {{"tarnwick-make", MakeProgramPath()}, {"tarnwick-check", CheckProgramPath()}};
}

TEST(Help, IsAManualPageOnStandardOutput) {
  for (const Program& program : Programs()) {
    Scratch scratch;
    const Outcome help = RunProgram(scratch, {.arguments = {"--help"}, .program = program.path});
    EXPECT_EQ(help.exit_status, 0) << program.name;
    EXPECT_EQ(help.error, "") << program.name;
    const std::vector<std::string> lines = SplitLines(help.output);
    // More than 20 lines must be present before lines[0] and lines[1] are read, and the ASSERT
    // ends the test there so neither index runs past the end.
    ASSERT_GT(lines.size(), 20u) << program.name;
    EXPECT_EQ(lines[0], "NAME");
    // The compared prefix is 4 spaces, the name and " - ", so for tarnwick-make it is 4 + 13 + 3 =
    // 20 characters.
    EXPECT_EQ(lines[1].substr(0, 4 + std::string(program.name).size() + 3),
              "    " + std::string(program.name) + " - ");
    // find compares whole lines, so each heading must stand alone on its line.
    for (const char* section : {"SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "EXAMPLE"}) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), section), lines.end())
          << program.name << " has no " << section;
    }
    for (const std::string& line : lines)
      EXPECT_LE(line.size(), 88u) << program.name << ": " << line;
    // -h is the same, and wins over names and other options.
    EXPECT_EQ(RunProgram(scratch, {.arguments = {"a", "-h"}, .program = program.path}).output,
              help.output);
  }
}

// The search string holds CR LF after the heading, so it only matches if the help text uses CR LF
// line ends.
TEST(Help, StatesTheMergeRule) {
  Scratch scratch;
  const Outcome help = RunMake(scratch, {"--help"});
  EXPECT_NE(
      help.output.find("MERGE RULE\r\n    Differing bytes with at most 64 equal bytes between "
                       "them go into one entry,"),
      std::string::npos);
}

TEST(Version, IsOneLine) {
  for (const Program& program : Programs()) {
    Scratch scratch;
    const Outcome version =
        RunProgram(scratch, {.arguments = {"--version"}, .program = program.path});
    // The line is the name, " (Tarnwick) ", TARNWICK_VERSION and CR LF, and nothing follows it.
    EXPECT_EQ(version.output,
              std::string(program.name) + " (Tarnwick) " + TARNWICK_VERSION + "\r\n");
    EXPECT_EQ(version.exit_status, 0);
  }
}

TEST(Tarnwick, KeepsItsCommandLineWithoutOptions) {
  Scratch scratch;
  // The main program has no options, so "--help" is taken as a target name and gets its target
  // error line instead of help.
  const Outcome run = RunTarnwick(scratch, {"--help"});
  EXPECT_EQ(run.output, "Target file error! Execute without arguments for help.\r\n");
}

}  // namespace
}  // namespace tarnwick::e2e
