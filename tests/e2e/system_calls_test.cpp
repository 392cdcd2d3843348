// How many system calls a forward entry costs, counted with strace: a run of N entries and one of
// 2N, whose difference leaves out the start-up and every call that a run makes once.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "tests/e2e/harness.h"

namespace tarnwick::e2e {
namespace {

constexpr const char* kStrace = "/usr/bin/strace";
constexpr int kEntries = 200;
// Open, lock, look and copy a data file, close it; and a share of the list's 128-byte reads and of
// the output's 128-byte blocks.
constexpr double kMostCallsPerEntry = 6.5;

// A list of `count` entries, each a 64-byte data file of its own at its own offset.
std::string WriteList(const Scratch& scratch, int count, std::string& expected_output) {
  const std::string name = "list" + std::to_string(count) + ".txt";
  std::string list = std::to_string(2 * kEntries * 64) + "\n";
  expected_output.clear();
  for (int i = 0; i < count; ++i) {
    list += std::to_string(i * 64) + "\nd" + std::to_string(i) + ".bin\n";
    expected_output += "OK: Patched at offset " + std::to_string(i * 64) + "; bytes: 64\r\n";
  }
  expected_output += "Successfully patched!\r\n";
  scratch.Write(name, list);
  return name;
}

// The system calls of one forward run with the list, its standard output a regular file.
size_t CallsOfRun(const Scratch& scratch, int count) {
  std::string expected_output;
  const std::string list = WriteList(scratch, count, expected_output);
  const std::string trace = scratch / (list + ".trace");
  const Outcome outcome = RunProgram(
      scratch,
      {.arguments = {"-qq", "-o", trace, ProgramPath(), "target.bin", list}, .program = kStrace});
  EXPECT_EQ(outcome.exit_status, 0) << outcome.error;
  EXPECT_EQ(outcome.output, expected_output);
  // One line a call; a signal's line starts with "---".
  std::ifstream in(trace);
  size_t calls = 0;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] >= 'a' && line[0] <= 'z') ++calls;
  }
  return calls;
}

TEST(SystemCallsPerForwardEntry, AreAtMostSixAndAHalf) {
  TARNWICK_LINUX_ONLY("the count is of Linux system calls");
#ifdef TARNWICK_SANITIZED
  GTEST_SKIP() << "a sanitized program makes calls of its own, and its leak check refuses strace";
#endif
  if (!std::filesystem::exists(kStrace)) GTEST_SKIP() << "strace is not installed";
  Scratch scratch;
  scratch.Write("target.bin", std::string(2 * kEntries * 64, '\0'));
  for (int i = 0; i < 2 * kEntries; ++i) {
    scratch.Write("d" + std::to_string(i) + ".bin", DistinctBytes(64, static_cast<unsigned>(i)));
  }

  const size_t single = CallsOfRun(scratch, kEntries);
  const size_t twice = CallsOfRun(scratch, 2 * kEntries);
  ASSERT_GT(twice, single);
  const double per_entry = static_cast<double>(twice - single) / kEntries;
  std::cout << "[  CALLS   ] " << per_entry << " system calls per forward entry\n";
  EXPECT_LE(per_entry, kMostCallsPerEntry);
}

}  // namespace
}  // namespace tarnwick::e2e
