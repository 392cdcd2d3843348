// A make stopped at chosen points of its run (SIGKILL, SIGINT, SIGTERM, SIGHUP at the k-th call)
// and a make whose system calls fail one at a time, every call of a whole run in turn: each time a
// list under the set's names comes with its whole verified set, old or new, nothing outside the set
// changes, and what a kill leaves behind the next make clears. Inputs that change size while they
// are read stop the make too. The points come from the fault build's call counter, not from timing.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/testing/fault/fault_log.h"
#include "tests/e2e/companions/companion_runs.h"
#include "tests/e2e/harness.h"
#include "tests/support/row_names.h"

namespace tarnwick::e2e {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kForceFix = {"--force", "original.bin", "modified.bin",
                                            "out/fix.txt"};
constexpr const char* kWorkingFolder = "out/.fix.txt.tarnwick-make";

// The part of a snapshot whose names start with one of the prefixes, or with none of them.
Snapshot Part(const Snapshot& snapshot, const std::vector<std::string>& prefixes, bool inside) {
  Snapshot part;
  for (const auto& [name, bytes] : snapshot) {
    bool matches = false;
    for (const std::string& prefix : prefixes) matches = matches || name.starts_with(prefix);
    if (matches == inside) part[name] = bytes;
  }
  return part;
}

// One list of the set with its folder: "out/fix.txt" with "out/fix/..." ("out/fix." would take in
// the undo set as well).
Snapshot ListWithFolder(const Snapshot& snapshot, const std::string& list,
                        const std::string& folder) {
  Snapshot part = Part(snapshot, {list, folder + "/"}, true);
  if (snapshot.contains(folder)) part[folder] = snapshot.at(folder);
  return part;
}

// original.bin and modified.bin, 30,000 bytes that differ at six places; a file beside the set;
// and, where asked, an old set of the same names made from another modified version.
void WriteInputs(const Scratch& scratch, bool old_set) {
  const std::string original = DistinctBytes(30000, 5);
  std::string modified = original;
  fs::create_directory(scratch / "out");
  scratch.Write("out/neighbour.txt", "not the set's");
  if (old_set) {
    modified[50] = static_cast<char>(~modified[50]);
    scratch.Write("original.bin", original);
    scratch.Write("modified.bin", modified);
    EXPECT_EQ(RunMake(scratch, {"original.bin", "modified.bin", "out/fix.txt"}).exit_status, 0);
    modified = original;
  }
  for (const size_t at : {100u, 3000u, 9000u, 15000u, 22000u, 29999u}) {
    modified[at] = static_cast<char>(~modified[at]);
  }
  scratch.Write("original.bin", original);
  scratch.Write("modified.bin", modified);
}

// The folder as a make finds it, kept as a template for every run of a test, and as a make that
// runs to its end leaves it.
class Fixture {
 public:
  explicit Fixture(bool old_set) {
    WriteInputs(template_, old_set);
    before_ = TakeSnapshot(template_);
    const Scratch reference;
    WriteInputs(reference, old_set);
    EXPECT_EQ(RunMake(reference, kForceFix).exit_status, 0);
    after_ = TakeSnapshot(reference);
  }

  // Fills the scratch folder as the make finds it.
  void CopyTo(const Scratch& scratch) const {
    fs::copy(template_.path(), scratch.path(),
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }

  const Snapshot& before() const { return before_; }
  const Snapshot& after() const { return after_; }

 private:
  Scratch template_;
  Snapshot before_;
  Snapshot after_;
};

struct FaultRun {
  Outcome outcome;
  fault::RecordedCalls calls;
};

FaultRun RunMakeWithPlan(const Scratch& scratch, const std::string& plan) {
  fs::create_directories(scratch / "logs");
  const std::string log = scratch / "logs/calls";
  const Outcome outcome =
      RunProgram(scratch, {.arguments = kForceFix,
                           .program = TARNWICK_MAKE_FAULT_PROGRAM,
                           .environment = {std::string(fault::kPlanVariable) + "=" + plan,
                                           std::string(fault::kLogVariable) + "=" + log}});
  return {outcome, fault::ReadFaultLog(log)};
}

// The calls of a whole make, numbered from 1, with what each is.
std::vector<fault::Call> CallsOfAWholeMake(bool old_set) {
  Scratch scratch;
  WriteInputs(scratch, old_set);
  const FaultRun run = RunMakeWithPlan(scratch, "");
  EXPECT_EQ(run.outcome.exit_status, 0) << run.outcome.error;
  std::vector<fault::Call> calls;
  for (const fault::CallRecord& record : run.calls.listed) calls.push_back(record.call);
  return calls;
}

// What must hold after any ending: outside the set and the working folder nothing changed; a
// list under the set's names comes with its folder as a whole set, the old one or the new one.
void ExpectNoHalfSet(const Fixture& fixture, const Snapshot& now, const std::string& where) {
  const std::vector<std::string> set_and_work = {"out/fix", kWorkingFolder};
  EXPECT_EQ(Part(now, set_and_work, false), Part(fixture.before(), set_and_work, false)) << where;
  for (const auto& [list, folder] : {std::pair<std::string, std::string>{"out/fix.txt", "out/fix"},
                                     {"out/fix.undo.txt", "out/fix.undo"}}) {
    if (!now.contains(list)) continue;
    const Snapshot set = ListWithFolder(now, list, folder);
    EXPECT_TRUE(set == ListWithFolder(fixture.before(), list, folder) ||
                set == ListWithFolder(fixture.after(), list, folder))
        << where << ": " << list << " does not come with its whole set";
  }
}

// The rows of a make into an empty folder and of one that replaces an old set (--force), named
// so in the test list and in the fault counts.
const char* SetName(bool old_set) { return old_set ? "OverAnOldSet" : "Fresh"; }

class Interruptions : public ::testing::TestWithParam<bool> {};

// SIGKILL runs no code of the program's: the working folder stays, and the next make removes it.
TEST_P(Interruptions, AKillAtAnyCallLeavesNoHalfSetAndTheNextMakeClearsUp) {
  TARNWICK_LINUX_ONLY("the fault build is a Linux program");
  const Fixture fixture(GetParam());
  const std::vector<fault::Call> calls = CallsOfAWholeMake(GetParam());
  ASSERT_GT(calls.size(), 50u);
  for (size_t k = 1; k <= calls.size(); ++k) {
    Scratch scratch;
    fixture.CopyTo(scratch);
    const std::string where =
        "killed at call " + std::to_string(k) + " (" + fault::CallName(calls[k - 1]) + ")";
    const FaultRun run = RunMakeWithPlan(scratch, std::to_string(k) + ":SIGKILL");
    ASSERT_EQ(run.outcome.signal, SIGKILL) << where;
    ExpectNoHalfSet(fixture, TakeSnapshot(scratch), where);

    const Outcome next = RunMake(scratch, kForceFix);
    EXPECT_EQ(next.exit_status, 0) << where << ": " << next.error;
    EXPECT_EQ(TakeSnapshot(scratch), fixture.after()) << where;
  }
}

// SIGINT, SIGTERM and SIGHUP (in turn, call by call) end the make with status 1 and nothing
// changed, unless the set was already being moved into place: then it goes in whole and the make
// ends with 0.
TEST_P(Interruptions, AnInterruptionAtAnyCallEndsWithTheOldStateOrTheWholeNewSet) {
  TARNWICK_LINUX_ONLY("the fault build is a Linux program");
  const Fixture fixture(GetParam());
  const std::vector<fault::Call> calls = CallsOfAWholeMake(GetParam());
  int ended_with_nothing = 0;
  for (size_t k = 1; k <= calls.size(); ++k) {
    static constexpr const char* kSignals[] = {"SIGINT", "SIGTERM", "SIGHUP"};
    const char* signal = kSignals[k % 3];
    Scratch scratch;
    fixture.CopyTo(scratch);
    const std::string where = std::string(signal) + " at call " + std::to_string(k) + " (" +
                              fault::CallName(calls[k - 1]) + ")";
    const FaultRun run = RunMakeWithPlan(scratch, std::to_string(k) + ":" + signal);
    const Snapshot now = TakeSnapshot(scratch);
    if (run.outcome.exit_status == 0) {
      EXPECT_EQ(now, fixture.after()) << where;
      continue;
    }
    ++ended_with_nothing;
    EXPECT_EQ(now, fixture.before()) << where << ": " << run.outcome.error;
    // Before the make catches the signal it ends by it, with nothing written yet.
    if (run.outcome.signal == 0) {
      EXPECT_EQ(run.outcome.exit_status, 1) << where;
      EXPECT_EQ(run.outcome.error, "tarnwick-make: interrupted; nothing was written\r\n") << where;
    }
  }
  EXPECT_GT(ended_with_nothing, 40);
}

INSTANTIATE_TEST_SUITE_P(Sets, Interruptions, ::testing::Values(false, true),
                         [](const auto& row_info) { return SetName(row_info.param); });

class FaultRows : public ::testing::TestWithParam<bool> {};

// Every call of a whole make fails in turn: the make ends with 1, a word on standard error and
// nothing changed, or with 0 and the whole new set. A failure that leaves the working folder
// behind comes after the set was in place (the sync of the list's folder, the removal of the
// working folder), and standard error says so; one that changes nothing the make relies on (the
// close of a file it only read, a look at a standard handle) passes unremarked.
TEST_P(FaultRows, ACallThatFailsLeavesTheOldStateOrTheWholeNewSet) {
  TARNWICK_LINUX_ONLY("the fault build is a Linux program");
  const Fixture fixture(GetParam());
  const std::vector<fault::Call> calls = CallsOfAWholeMake(GetParam());
  // The kinds whose error paths a make over an old set must have: making, listing, looking at,
  // moving, removing and syncing names, besides opening, reading and writing files.
  const std::set<fault::Call> kinds = {
      fault::Call::Open,    fault::Call::Pread,     fault::Call::Pwrite, fault::Call::Mkdir,
      fault::Call::Lstat,   fault::Call::Renameat2, fault::Call::Fsync,  fault::Call::Syncfs,
      fault::Call::Opendir, fault::Call::Readdir};
  std::set<fault::Call> failed_kinds;
  std::map<fault::Call, uint32_t> injected;
  int ended_with_nothing = 0;
  for (size_t k = 1; k <= calls.size(); ++k) {
    failed_kinds.insert(calls[k - 1]);
    Scratch scratch;
    fixture.CopyTo(scratch);
    const std::string where =
        "call " + std::to_string(k) + " (" + fault::CallName(calls[k - 1]) + ") failing";
    const FaultRun run = RunMakeWithPlan(scratch, std::to_string(k) + ":EIO");
    ASSERT_EQ(run.calls.first_fault, k) << where;
    ASSERT_EQ(run.outcome.signal, 0) << where;
    injected[calls[k - 1]] += run.calls.faults;
    const Snapshot now = TakeSnapshot(scratch);
    if (run.outcome.exit_status == 1) {
      ++ended_with_nothing;
      EXPECT_EQ(now, fixture.before()) << where << ": " << run.outcome.error;
      EXPECT_THAT(run.outcome.error, ::testing::StartsWith("tarnwick-make: ")) << where;
      continue;
    }
    ASSERT_EQ(run.outcome.exit_status, 0) << where;
    ExpectNoHalfSet(fixture, now, where);
    EXPECT_EQ(Part(now, {kWorkingFolder}, false), fixture.after()) << where;
    if (now != fixture.after()) {
      EXPECT_THAT(run.outcome.error, ::testing::HasSubstr("the set is in place")) << where;
    }
  }
  EXPECT_TRUE(std::includes(failed_kinds.begin(), failed_kinds.end(), kinds.begin(), kinds.end()))
      << "a kind of call was never made";
  EXPECT_GT(ended_with_nothing, 100);
  std::cout << "[  FAULTS  ] tarnwick-make " << SetName(GetParam()) << ": faults injected";
  for (const auto& [call, count] : injected)
    std::cout << ", " << fault::CallName(call) << " " << count;
  std::cout << "\n";
}

INSTANTIATE_TEST_SUITE_P(Sets, FaultRows, ::testing::Values(false, true),
                         [](const auto& row_info) { return SetName(row_info.param); });

struct ChangeRow {
  const char* name;
  const char* change;  // a shell command run while the make stands still at its first read
  std::string error;
};

using tarnwick::test_support::PrintTo;

class InputChanges : public ::testing::TestWithParam<ChangeRow> {};

TEST_P(InputChanges, StopTheMakeWithNothingWritten) {
  TARNWICK_LINUX_ONLY("the fault build is a Linux program");
  const Fixture fixture(false);
  const std::vector<fault::Call> calls = CallsOfAWholeMake(false);
  size_t first_read = 0;
  while (first_read < calls.size() && calls[first_read] != fault::Call::Pread) ++first_read;
  ASSERT_LT(first_read, calls.size());
  Scratch scratch;
  fixture.CopyTo(scratch);

  // The make stops itself at its first read of ORIGINAL; the shell changes an input once it
  // stands still and lets it go on.
  const std::string script =
      "\"$0\" \"$@\" & pid=$!; "
      "until [ \"$(cut -d' ' -f3 /proc/$pid/stat)\" = T ]; do :; done; " +
      std::string(GetParam().change) + "; kill -CONT $pid; wait $pid";
  std::vector<std::string> arguments = {"-c", script, TARNWICK_MAKE_FAULT_PROGRAM};
  arguments.insert(arguments.end(), kForceFix.begin(), kForceFix.end());
  const Outcome made =
      RunProgram(scratch, {.arguments = arguments,
                           .program = "/bin/sh",
                           .environment = {std::string(fault::kPlanVariable) + "=" +
                                           std::to_string(first_read + 1) + ":SIGSTOP"}});

  EXPECT_EQ(made.exit_status, 1);
  EXPECT_EQ(made.error, GetParam().error + "\r\n");
  const std::vector<std::string> inputs = {"original.bin", "modified.bin"};
  EXPECT_EQ(Part(TakeSnapshot(scratch), inputs, false), Part(fixture.before(), inputs, false));
}

INSTANTIATE_TEST_SUITE_P(
    WhileRead, InputChanges,
    ::testing::Values(ChangeRow{"OriginalShrinks", "truncate -s 20000 original.bin",
                                "tarnwick-make: original.bin: changed size while it was read "
                                "(30000 bytes, now 20000)"},
                      ChangeRow{"ModifiedGrows", "printf 12345 >> modified.bin",
                                "tarnwick-make: modified.bin: changed size while it was read "
                                "(30000 bytes, now 30005)"}),
    tarnwick::test_support::RowName());

}  // namespace
}  // namespace tarnwick::e2e
