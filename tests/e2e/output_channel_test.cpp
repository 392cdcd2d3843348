// How the program's output reaches each kind of standard output, and how a failed write ends it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <ostream>
#include <thread>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/support/row_names.h"

namespace tarnwick::e2e {
namespace {

// The report's head, as the program writes it under its own name.
const std::string kReportHead = ReportHead("tarnwick");

struct ChannelRow {
  const char* name;
  Channel input;
  Channel output;
  int exit_status;
  const char* report_message;  // the report's second line, or nullptr for no report
  bool whole_help_on_output;   // standard output holds the whole help screen afterwards
};

// Rows show as their names in test output and in the test list.
using tarnwick::test_support::PrintTo;

class OutputChannelRows : public ::testing::TestWithParam<ChannelRow> {};

TEST_P(OutputChannelRows, HelpScreenEndsAsTheChannelAllows) {
  const ChannelRow& row = GetParam();
  TARNWICK_LINUX_ONLY_CHANNELS(row.input, row.output);
  Scratch scratch;
  const Outcome outcome =
      RunProgram(scratch, {.input_channel = row.input, .output_channel = row.output});
  EXPECT_FALSE(outcome.timed_out);
  EXPECT_EQ(outcome.signal, 0);
  EXPECT_EQ(outcome.exit_status, row.exit_status);
  if (row.whole_help_on_output) {
    EXPECT_EQ(outcome.output, HelpScreen());
  }
  if (row.report_message == nullptr) {
    EXPECT_EQ(outcome.error, "");
    return;
  }
  EXPECT_THAT(outcome.error,
              ::testing::MatchesRegex(kReportHead + row.report_message + "\r\n\r\n"));

  // The offset is the failing point's place in the program, whatever address the image was
  // loaded at: in the program's code, and the same in another run of the same case.
  const std::optional<uint64_t> offset = ReportedOffset(outcome.error, "tarnwick");
  ASSERT_TRUE(offset.has_value()) << outcome.error;
  EXPECT_TRUE(IsInExecutableCode(ProgramPath(), *offset)) << std::hex << *offset;
  const Outcome again =
      RunProgram(scratch, {.input_channel = row.input, .output_channel = row.output});
  EXPECT_EQ(ReportedOffset(again.error, "tarnwick"), offset);
}

INSTANTIATE_TEST_SUITE_P(
    Channels, OutputChannelRows,
    ::testing::Values(
        ChannelRow{"File", Channel::File, Channel::File, 0, nullptr, true},
        ChannelRow{"Pipe", Channel::File, Channel::Pipe, 0, nullptr, true},
        ChannelRow{"DevNull", Channel::File, Channel::DevNull, 0, nullptr, false},
        ChannelRow{"InputDevNull", Channel::DevNull, Channel::File, 0, nullptr, true},
        ChannelRow{"InputPipeClosedByItsWriter", Channel::Pipe, Channel::File, 0, nullptr, true},
        ChannelRow{"Closed", Channel::File, Channel::Closed, 1, "I/O error 105\\.", false},
        ChannelRow{"DevFull", Channel::File, Channel::DevFull, 1, "Disk full\\.", false},
        ChannelRow{"ReaderGone", Channel::File, Channel::BrokenPipe, 1, "I/O error 32\\.", false},
        // The help screen is all out before the wait finds no standard input.
        ChannelRow{"InputClosed", Channel::Closed, Channel::File, 1, "I/O error 104\\.", true},
        ChannelRow{"InputClosedOutputPipe", Channel::Closed, Channel::Pipe, 1, "I/O error 104\\.",
                   true}),
    tarnwick::test_support::RowName());

TEST(OutputChannel, ReportNamesTheProgramFileWithoutItsFolders) {
  TARNWICK_LINUX_ONLY_CHANNELS(Channel::Closed);
  Scratch scratch;
  const std::string program = CopyProgram(scratch, "bin/Tarnwick.exe");
  const Outcome outcome =
      RunProgram(scratch, {.output_channel = Channel::Closed, .program = program});
  EXPECT_EQ(outcome.exit_status, 1);
  EXPECT_THAT(outcome.error,
              ::testing::MatchesRegex(ReportHead("Tarnwick.exe") + "I/O error 105\\.\r\n\r\n"));
}

TEST(OutputChannel, AReportWithNowhereToGoStillEndsWithStatusOne) {
  TARNWICK_LINUX_ONLY_CHANNELS(Channel::Closed);
  Scratch scratch;
  const Outcome outcome =
      RunProgram(scratch, {.output_channel = Channel::Closed, .error_channel = Channel::Closed});
  EXPECT_FALSE(outcome.timed_out);
  EXPECT_EQ(outcome.signal, 0);
  EXPECT_EQ(outcome.exit_status, 1);
}

// While the program waits after the help screen, a file on standard output has received whole
// 128-byte blocks only: reading standard input does not hand over held output.
TEST(OutputChannel, WhileWaitingAFileHoldsOnlyTheWholeBlocks) {
  const std::string help = HelpScreen();
  const std::string blocks = help.substr(0, help.size() / 128 * 128);
  ASSERT_NE(blocks.size(), help.size()) << "the help screen should end inside a block";
  Scratch scratch;
  StartedProgram program(scratch, {.input_channel = Channel::Pipe});
  // The blocks arrive before the wait begins; give a slow machine time to get there.
  for (int tries = 0; tries < 500 && program.OutputSoFar().size() < blocks.size(); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(program.HasEnded());
  EXPECT_EQ(program.OutputSoFar(), blocks);

  program.Feed("\n");
  const Outcome outcome = program.Wait();
  EXPECT_FALSE(outcome.timed_out);
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_EQ(outcome.output, help);
  EXPECT_EQ(outcome.error, "");
}

struct SharedRow {
  const char* name;
  Channel output;
};

// Rows show as their names in test output and in the test list.
using tarnwick::test_support::PrintTo;

class SharedOutputRows : public ::testing::TestWithParam<SharedRow> {};

// With standard error on standard output's own file or pipe, the report comes after every line
// written before the failure: the held rest of the help screen goes out first.
TEST_P(SharedOutputRows, ReportFollowsEveryLineWrittenBeforeIt) {
  TARNWICK_LINUX_ONLY_CHANNELS(Channel::Closed);
  Scratch scratch;
  const Outcome outcome = RunProgram(scratch, {.input_channel = Channel::Closed,
                                               .output_channel = GetParam().output,
                                               .error_channel = Channel::SameAsOutput});
  EXPECT_EQ(outcome.exit_status, 1);
  ASSERT_GE(outcome.output.size(), HelpScreen().size());
  EXPECT_EQ(outcome.output.substr(0, HelpScreen().size()), HelpScreen());
  EXPECT_THAT(outcome.output.substr(HelpScreen().size()),
              ::testing::MatchesRegex(kReportHead + "I/O error 104\\.\r\n\r\n"));
}

INSTANTIATE_TEST_SUITE_P(Shared, SharedOutputRows,
                         ::testing::Values(SharedRow{"File", Channel::File},
                                           SharedRow{"Pipe", Channel::Pipe}),
                         tarnwick::test_support::RowName());

}  // namespace
}  // namespace tarnwick::e2e
