// tarnwick-check held against tarnwick over generated lists: for each list, the check's outcome and
// exit status agree with what tarnwick then does to the target, and each entry's line quotes the
// line that the run writes for it. The lists come from a seeded generator that mixes overlapping
// entries with the list's odd syntax: hexadecimal offsets, blanks and tabs around numbers, blank
// lines, Ctrl-Z, CR LF, and data files that are missing, empty, larger than the target or
// folders. It runs for a bounded time (TARNWICK_DIFFERENTIAL_SECONDS, 8 by default); a failure
// names its seed, which TARNWICK_DIFFERENTIAL_SEED replays alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "tests/e2e/companions/companion_runs.h"
#include "tests/e2e/harness.h"

namespace tarnwick::e2e {
namespace {

using Random = std::mt19937_64;

constexpr const char* kSuccess = "Successfully patched!";

int64_t Pick(Random& random, int64_t low, int64_t high) {
  return std::uniform_int_distribution<int64_t>(low, high)(random);
}

bool OneIn(Random& random, int64_t n) { return Pick(random, 1, n) == 1; }

// Bytes from a small alphabet, so that data files often match the target by chance.
std::string SomeBytes(Random& random, int64_t n) {
  std::string bytes;
  for (int64_t i = 0; i < n; ++i) bytes += static_cast<char>("\0AB"[Pick(random, 0, 2)]);
  return bytes;
}

struct Case {
  std::string target;
  std::vector<std::pair<std::string, std::string>> data_files;  // name, bytes
  std::string list;
};

// Data files that a run can use, and names that make it report an error.
const std::vector<std::string> kNames = {"a.bin", "b.bin", "c.bin", "empty.bin", "same.bin"};
const std::vector<std::string> kWrongNames = {"big.bin", "dir", "missing.bin"};

std::string SomeName(Random& random) {
  const std::vector<std::string>& names = OneIn(random, 10) ? kWrongNames : kNames;
  return names[static_cast<size_t>(Pick(random, 0, static_cast<int64_t>(names.size()) - 1))];
}

std::string Hex(int64_t n, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string text;
  do {
    text.insert(text.begin(), digits[n % 16]);
    n /= 16;
  } while (n > 0);
  return text;
}

// An offset in one of the spellings a list may hold, some of which the run refuses.
std::string OffsetText(Random& random, int64_t offset) {
  switch (Pick(random, 0, 11)) {
    case 0:
      return "0x" + Hex(offset, true);
    case 1:
      return "$" + Hex(offset, false);
    case 2:
      return "  " + std::to_string(offset);  // taken
    case 3:
      return std::to_string(offset) + " ";  // refused
    case 4:
      return "\t" + std::to_string(offset);  // refused
    case 5:
      return "-" + std::to_string(offset + 1);  // negative
    case 6:
      return "x" + Hex(offset, false);
    case 7:
      return "+" + std::to_string(offset);
    default:
      return std::to_string(offset);
  }
}

Case Generate(uint64_t seed) {
  Random random(seed);
  Case generated;
  const int64_t size = Pick(random, 0, 40);
  generated.target = SomeBytes(random, size);
  const auto data = [&](const std::string& name, std::string bytes) {
    generated.data_files.emplace_back(name, std::move(bytes));
  };
  data("a.bin", SomeBytes(random, Pick(random, 1, 6)));
  data("b.bin", SomeBytes(random, Pick(random, 1, 12)));
  data("c.bin", SomeBytes(random, Pick(random, 1, 3)));
  data("empty.bin", "");
  data("big.bin", SomeBytes(random, size + Pick(random, 1, 3)));
  // Bytes that the target holds already somewhere.
  const int64_t from = size == 0 ? 0 : Pick(random, 0, size - 1);
  data("same.bin",
       generated.target.substr(static_cast<size_t>(from), static_cast<size_t>(Pick(random, 1, 4))));

  const std::string line_end = OneIn(random, 2) ? "\r\n" : "\n";
  std::string list = OneIn(random, 12)  ? std::to_string(size + 1)
                     : OneIn(random, 6) ? "0x" + Hex(size, false)
                                        : std::to_string(size);
  if (OneIn(random, 25)) list += " ";  // the run cannot read the size
  const int64_t entries = Pick(random, 0, 8);
  for (int64_t i = 0; i < entries; ++i) {
    if (OneIn(random, 12)) list += line_end;  // a blank line shifts the pairs
    list += line_end + OffsetText(random, Pick(random, 0, size));
    list += line_end + SomeName(random);
  }
  if (OneIn(random, 6)) {  // a Ctrl-Z somewhere, with more after it
    const size_t at = static_cast<size_t>(Pick(random, 0, static_cast<int64_t>(list.size())));
    list.insert(at, "\x1a");
  }
  if (!OneIn(random, 4)) list += line_end;
  generated.list = list;
  return generated;
}

// The lines of the run that the check's entry lines quote, in order.
std::vector<std::string> QuotedRunLines(const std::vector<std::string>& check_lines) {
  std::vector<std::string> quoted;
  for (const std::string& line : check_lines) {
    if (!line.starts_with("line ") || line.find(": offset ") == std::string::npos) continue;
    for (const std::string& lead :
         {std::string("; the run writes \""), std::string("; the run would end with \"")}) {
      const size_t start = line.find(lead);
      if (start == std::string::npos) continue;
      const size_t from = start + lead.size();
      quoted.push_back(line.substr(from, line.find('"', from) - from));
    }
  }
  return quoted;
}

// One generated case: the check, then the run on the same target. Gives the check's exit status.
int ExpectTheCheckForetellsTheRun(uint64_t seed) {
  SCOPED_TRACE("seed " + std::to_string(seed));
  const Case generated = Generate(seed);
  Scratch scratch;
  scratch.Write("target.bin", generated.target);
  for (const auto& [name, bytes] : generated.data_files) scratch.Write(name, bytes);
  std::filesystem::create_directory(scratch / "dir");
  scratch.Write("list.txt", generated.list);

  const Outcome check = RunCheck(scratch, {"target.bin", "list.txt"});
  const Outcome run = RunTarnwick(scratch, {"target.bin", "list.txt"});
  const std::string after = scratch.Read("target.bin");
  const std::vector<std::string> check_lines = SplitLines(check.output);
  std::vector<std::string> run_lines = SplitLines(run.output);
  const bool succeeded = !run_lines.empty() && run_lines.back() == kSuccess;
  const bool changed = after != generated.target;

  switch (check.exit_status) {
    case 0:
      EXPECT_TRUE(succeeded && !changed) << check.output << run.output;
      break;
    case 1:
      EXPECT_TRUE(succeeded && changed) << check.output << run.output;
      break;
    case 2:
      EXPECT_FALSE(succeeded) << check.output << check.error << run.output;
      break;
    default:
      ADD_FAILURE() << "exit status " << check.exit_status << check.error;
  }
  // The entries' lines, where the run walks the entries at all.
  const bool walks = std::find(check_lines.begin(), check_lines.end(),
                               "target: " + std::to_string(generated.target.size()) +
                                   (generated.target.size() == 1 ? " byte" : " bytes") +
                                   ", as the list declares") != check_lines.end();
  if (walks) {
    if (!run_lines.empty() &&
        (run_lines.back() == kSuccess || run_lines.back() == "Wrong patch.")) {
      run_lines.pop_back();
    }
    EXPECT_EQ(QuotedRunLines(check_lines), run_lines) << check.output << run.output;
  }
  return check.exit_status;
}

int64_t SecondsToRun() {
  const char* text = std::getenv("TARNWICK_DIFFERENTIAL_SECONDS");
  return text == nullptr ? 8 : std::atoll(text);
}

TEST(CheckAgainstRun, AgreeOverGeneratedLists) {
  if (const char* seed = std::getenv("TARNWICK_DIFFERENTIAL_SEED"); seed != nullptr) {
    ExpectTheCheckForetellsTheRun(std::strtoull(seed, nullptr, 10));
    return;
  }
  const auto stop = std::chrono::steady_clock::now() + std::chrono::seconds(SecondsToRun());
  uint64_t seed = 1;
  int statuses[3] = {};
  for (; std::chrono::steady_clock::now() < stop && !HasFailure(); ++seed) {
    const int status = ExpectTheCheckForetellsTheRun(seed);
    if (status >= 0 && status <= 2) ++statuses[status];
  }
  std::cout << "checked " << seed - 1 << " generated lists; exit status 0: " << statuses[0]
            << ", 1: " << statuses[1] << ", 2: " << statuses[2] << "\n";
}

}  // namespace
}  // namespace tarnwick::e2e
