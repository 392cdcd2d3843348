// The companion programs' options and operands.

#include "companions/common/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnwick::companions {
namespace {

using Arguments = std::vector<std::string>;

// The second argument admits the make's own options: with false, --force, --no-undo and
// --max-entries are refused. A lone "-" is an operand, not an option. Operands keep their order
// with options between them.
TEST(ReadCommandLine, TakesOptionsAnywhereAndOperandsInOrder) {
  const CommandLine line = ReadCommandLine({"a", "--force", "b", "-", "c"}, true);
  EXPECT_TRUE(line.force);
  EXPECT_FALSE(line.help);
  EXPECT_EQ(line.operands, (Arguments{"a", "b", "-", "c"}));
  EXPECT_TRUE(ReadCommandLine({"-h"}, false).help);
  EXPECT_TRUE(ReadCommandLine({"x", "--help"}, false).help);
  EXPECT_TRUE(ReadCommandLine({"--version"}, false).version);
  EXPECT_TRUE(ReadCommandLine({"-f"}, true).force);
}

TEST(ReadCommandLine, TakesEverythingAfterTheDoubleDashAsOperands) {
  // After "--", option spellings are kept as operands, so neither flag is set.
  const CommandLine line = ReadCommandLine({"--", "--force", "-h"}, true);
  EXPECT_FALSE(line.force);
  EXPECT_FALSE(line.help);
  EXPECT_EQ(line.operands, (Arguments{"--force", "-h"}));
}

TEST(ReadCommandLine, RefusesUnknownOptionsAndForceWhereItMeansNothing) {
  // A misspelled long option, an unknown short one, and a value attached to a flag that takes none
  // are each refused.
  for (const Arguments& arguments :
       {Arguments{"--forse"}, Arguments{"-x", "a"}, Arguments{"--help=yes"}}) {
    EXPECT_THROW(ReadCommandLine(arguments, true), UsageFailure) << arguments[0];
  }
  EXPECT_THROW(ReadCommandLine({"--force"}, false), UsageFailure);
}

TEST(ReadCommandLine, TakesTheMakesOwnOptionsOnlyForTheMake) {
  // --max-entries takes its number as the next argument or after '='. The accepted range is 1 to
  // INT64_MAX: 0, negatives, trailing letters, an empty value and INT64_MAX plus one are each
  // refused. Without the option, max_entries stays empty.
  const CommandLine line = ReadCommandLine({"--no-undo", "a", "--max-entries", "7", "b"}, true);
  EXPECT_TRUE(line.no_undo);
  EXPECT_EQ(line.max_entries, 7);
  EXPECT_EQ(line.operands, (Arguments{"a", "b"}));
  EXPECT_EQ(ReadCommandLine({"--max-entries=9223372036854775807"}, true).max_entries, INT64_MAX);
  EXPECT_FALSE(ReadCommandLine({"a"}, true).max_entries.has_value());
  for (const Arguments& arguments :
       {Arguments{"--max-entries"}, Arguments{"--max-entries", "0"}, Arguments{"--max-entries=-3"},
        Arguments{"--max-entries", "12x"}, Arguments{"--max-entries="},
        Arguments{"--max-entries=9223372036854775808"}, Arguments{"--no-undo=yes"}}) {
    EXPECT_THROW(ReadCommandLine(arguments, true), UsageFailure) << arguments.back();
  }
  EXPECT_THROW(ReadCommandLine({"--no-undo"}, false), UsageFailure);
  EXPECT_THROW(ReadCommandLine({"--max-entries", "3"}, false), UsageFailure);
  try {
    ReadCommandLine({"--max-entries", "none"}, true);
  } catch (const UsageFailure& failure) {
    EXPECT_EQ(failure.message(), "--max-entries takes a whole number from 1, not \"none\"");
  }
}

TEST(RequireOperands, SaysHowManyWereGivenAndWhatIsTaken) {
  const CommandLine line = ReadCommandLine({"a"}, false);
  try {
    // The limits are at least 2 and at most 3 operands. The message counts the names given and
    // repeats the usage text passed in. Three operands pass; four are refused.
    RequireOperands(line, 2, 3, "TARGET LIST [UNDO_LIST]");
    FAIL() << "one operand passed";
  } catch (const UsageFailure& failure) {
    EXPECT_EQ(failure.message(),
              "too few names: 1 given, the program takes TARGET LIST [UNDO_LIST]");
  }
  EXPECT_NO_THROW(RequireOperands(ReadCommandLine({"a", "b", "c"}, false), 2, 3, "X"));
  EXPECT_THROW(RequireOperands(ReadCommandLine({"a", "b", "c", "d"}, false), 2, 3, "X"),
               UsageFailure);
}

}  // namespace
}  // namespace tarnwick::companions
