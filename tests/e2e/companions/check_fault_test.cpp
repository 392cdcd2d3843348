// tarnwick-check over a few kinds of set, with each system call of its run failing in turn, moving
// fewer bytes, or interrupted by a signal at it. After each: nothing in the folder changed; no
// crash, no hang; a call that failed ends the check with status 2 and a line that names the
// failure, unless it could not change what the check found (a close after the file was read),
// where the check says what it says without the fault. "already patched" (0) and "would patch" (1)
// never come from a run whose call failed and whose findings it changed. The points come from the
// fault build's call counter, not from timing.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <ostream>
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

constexpr int kStandardOutput = 1;

// A made set (out/fix.txt, out/fix/, the undo set, out/fix.sha256) of original.bin against a copy
// with six bytes changed; target.bin is the original or the changed copy.
void WriteMadeSet(const Scratch& scratch, bool patched) {
  const std::string original = DistinctBytes(30000, 5);
  std::string modified = original;
  for (const size_t at : {100u, 3000u, 9000u, 15000u, 22000u, 29999u}) {
    modified[at] = static_cast<char>(~modified[at]);
  }
  scratch.Write("original.bin", original);
  scratch.Write("modified.bin", modified);
  scratch.Write("out/neighbour.txt", "not the set's");
  EXPECT_EQ(RunMake(scratch, {"original.bin", "modified.bin", "out/fix.txt"}).exit_status, 0);
  scratch.Write("target.bin", patched ? modified : original);
}

void WriteOriginalTarget(const Scratch& scratch) { WriteMadeSet(scratch, false); }
void WritePatchedTarget(const Scratch& scratch) { WriteMadeSet(scratch, true); }

// The made set with its third data file changed into the undo set's: the target's bytes there.
// Unverified, the set would patch five entries and call the third applied already.
void WriteDamagedSet(const Scratch& scratch) {
  WriteMadeSet(scratch, false);
  scratch.Write("out/fix/0003.bin", scratch.Read("out/fix.undo/0003.bin"));
}

// A list in list/, checked from the folder above it, with no checksum file: data files that lie
// beside the list and not here, one that passes the target's end, an empty one, one that
// differs, offsets that are not a number or negative, and a Ctrl-Z with bytes after it.
void WriteBrokenList(const Scratch& scratch) {
  scratch.Write("target.bin", DistinctBytes(1000, 9));
  for (const char* name : {"a.bin", "b.bin", "c.bin", "d.bin"}) {
    scratch.Write(std::string("list/") + name, "xyz");
  }
  scratch.Write("big.bin", std::string(100, 'b'));
  scratch.Write("empty.bin", "");
  scratch.Write("here.bin", "abc");
  scratch.Write("list/patch.txt",
                "1000\r\n10\r\na.bin\r\n20\r\nb.bin\r\n990\r\nbig.bin\r\n12z\r\nc.bin\r\n-5\r\n"
                "d.bin\r\n40\r\nempty.bin\r\n50\r\nhere.bin\r\n60\r\nc.bin\r\n70\r\nd.bin\r\n"
                "\x1a"
                "80\r\nlater.bin\r\n");
}

struct CheckSet {
  const char* name;
  void (*write)(const Scratch&);
  std::vector<std::string> arguments;
  const char* folder;  // where the check runs, in the scratch folder
  int exit_status;     // without faults
};

using test_support::PrintTo;

const CheckSet kSets[] = {
    {"WouldPatch", WriteOriginalTarget, {"../target.bin", "fix.txt", "fix.undo.txt"}, "out", 1},
    {"AlreadyPatched", WritePatchedTarget, {"../target.bin", "fix.txt", "fix.undo.txt"}, "out", 0},
    // The undo list checked as the list, as one checks an undo: it has no checksum file.
    {"UndoOfAPatchedTarget", WritePatchedTarget, {"../target.bin", "fix.undo.txt"}, "out", 1},
    {"BrokenList", WriteBrokenList, {"target.bin", "list/patch.txt"}, "", 2},
};

struct FaultRun {
  Outcome outcome;
  fault::RecordedCalls calls;
};

FaultRun RunCheckWithPlan(const Scratch& scratch, const CheckSet& set, const std::string& plan) {
  fs::create_directories(scratch.path() / "logs");
  const std::string log = scratch / "logs/calls";
  const Outcome outcome =
      RunProgram(scratch, {.arguments = set.arguments,
                           .program = TARNWICK_CHECK_FAULT_PROGRAM,
                           .working_folder = scratch / set.folder,
                           .timeout_seconds = 10,
                           .environment = {std::string(fault::kPlanVariable) + "=" + plan,
                                           std::string(fault::kLogVariable) + "=" + log}});
  return {outcome, fault::ReadFaultLog(log)};
}

// Empty, or lines that each end with CR LF and hold no CR or LF before it.
bool IsWholeLines(const std::string& text) {
  if (text.empty()) return true;
  if (!text.ends_with("\r\n")) return false;
  const std::string body = text.substr(0, text.size() - 2);
  for (size_t at = 0; (at = body.find_first_of("\r\n", at)) != std::string::npos; at += 2) {
    if (body.compare(at, 2, "\r\n") != 0) return false;
  }
  return true;
}

// The set written once, as each run of a test finds it, and the check's run over it without
// faults: its outcome and its calls.
class Fixture {
 public:
  explicit Fixture(const CheckSet& set) : set_(set) {
    set.write(template_);
    const Scratch scratch;
    CopyTo(scratch);
    const FaultRun run = RunCheckWithPlan(scratch, set, "");
    clean_ = run.outcome;
    EXPECT_EQ(clean_.exit_status, set.exit_status) << clean_.output << clean_.error;
    EXPECT_TRUE(clean_.error.empty()) << clean_.error;
    EXPECT_TRUE(clean_.output.ends_with("\r\n"));
    calls_ = run.calls.listed;
    EXPECT_EQ(calls_.size(), run.calls.calls);
  }

  void CopyTo(const Scratch& scratch) const {
    fs::copy(template_.path(), scratch.path(), fs::copy_options::recursive);
  }

  // Runs the check with the plan in a fresh copy of the set, and expects the folder unchanged.
  FaultRun Run(const std::string& plan, const std::string& where) const {
    const Scratch scratch;
    CopyTo(scratch);
    const Snapshot before = TakeSnapshot(scratch);
    FaultRun run = RunCheckWithPlan(scratch, set_, plan);
    EXPECT_FALSE(run.outcome.timed_out) << where;
    EXPECT_EQ(TakeSnapshot(scratch), before) << where << ": the check changed the folder";
    return run;
  }

  const Outcome& clean() const { return clean_; }
  const std::vector<fault::CallRecord>& calls() const { return calls_; }

 private:
  const CheckSet& set_;
  Scratch template_;
  Outcome clean_;
  std::vector<fault::CallRecord> calls_;
};

std::string Where(const fault::CallRecord& call, size_t k, const std::string& what) {
  return what + " at call " + std::to_string(k) + " (" + fault::CallName(call.call) + " of " +
         (call.fd < 0 ? std::string("a name") : "descriptor " + std::to_string(call.fd)) + ")";
}

// What standard output holds when a write to it failed, or it could not be looked at: the
// output of the run without faults up to some point (bytes are handed over in blocks, and the
// block that failed is lost), and a CR LF where the check ended a line that the loss cut short.
bool IsCutShort(std::string output, const std::string& clean) {
  if (output.ends_with("\r\n") && !clean.starts_with(output)) output.resize(output.size() - 2);
  return clean.starts_with(output);
}

// The calls that the plan made fail in the run, as its log lists them.
std::vector<fault::CallRecord> FailedCalls(const fault::RecordedCalls& calls) {
  std::vector<fault::CallRecord> failed;
  for (size_t at = calls.first_fault; at < calls.first_fault + calls.faults; ++at) {
    failed.push_back(calls.listed.at(at - 1));
  }
  return failed;
}

// Whether a run whose calls failed with EIO keeps the check's promises, and if not, why not.
std::string BrokenPromise(const std::vector<fault::CallRecord>& failed, const Outcome& clean,
                          const Outcome& run) {
  if (run.signal != 0) return "ended by signal " + std::to_string(run.signal);
  bool output_failed = false;
  // The existence test takes a name that it cannot look up for no file at all.
  std::vector<std::string> reasons = {"Input/output error"};
  for (const fault::CallRecord& call : failed) {
    output_failed = output_failed || call.fd == kStandardOutput;
    if (call.call == fault::Call::Stat) reasons.insert(reasons.end(), {"no such file", "missing"});
  }
  const bool error_is_one_line =
      SplitLines(run.error).size() == 1 && run.error.starts_with("tarnwick-check: ");
  if (output_failed) {
    if (run.exit_status != 2) return "standard output failed, yet the status is not 2";
    if (!error_is_one_line || !IsWholeLines(run.error) ||
        !run.error.starts_with("tarnwick-check: standard output: ")) {
      return "standard output failed, yet standard error does not say so in one line";
    }
    if (!IsCutShort(run.output, clean.output)) return "standard output holds other bytes";
    return "";
  }
  if (!IsWholeLines(run.output) || !IsWholeLines(run.error)) return "a line cut short";
  // Unaffected: the finding is the one without the fault, and 0 or 1 only with every line so.
  if (run.exit_status == clean.exit_status && run.error == clean.error &&
      (run.exit_status == 2 ? LastLine(run.output) == LastLine(clean.output)
                            : run.output == clean.output)) {
    return "";
  }
  if (run.exit_status != 2) return "status " + std::to_string(run.exit_status) + " after a failure";
  const auto names_the_failure = [&](const std::string& text) {
    for (const std::string& reason : reasons) {
      if (text.find(reason) != std::string::npos) return true;
    }
    return false;
  };
  if (!run.error.empty()) {
    if (!error_is_one_line || !names_the_failure(run.error)) {
      return "standard error does not name the failure in one line";
    }
    if (!clean.output.starts_with(run.output)) return "the lines before the failure differ";
    return "";
  }
  const std::vector<std::string> lines = SplitLines(run.output);
  if (lines.empty() || !lines.back().starts_with("outcome: ")) return "no outcome line";
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    if (names_the_failure(lines[i])) return "";
  }
  return "the output does not name the failure";
}

class CheckFaults : public ::testing::TestWithParam<CheckSet> {};

// Every call of the run fails in turn with EIO.
TEST_P(CheckFaults, ACallThatFailsEndsWithTwoAndSaysSoOrChangesNothingFound) {
  TARNWICK_LINUX_ONLY("the fault build is a Linux program");
  const Fixture fixture(GetParam());
  const std::vector<fault::CallRecord>& calls = fixture.calls();
  ASSERT_GT(calls.size(), 20u);
  std::map<fault::Call, uint32_t> injected;
  const auto expect_promises_kept = [&](const std::string& plan, size_t k, uint32_t faults,
                                        const std::string& where) {
    const FaultRun run = fixture.Run(plan, where);
    EXPECT_EQ(run.calls.first_fault, k) << where;
    EXPECT_EQ(run.calls.faults, faults) << where;
    if (run.calls.first_fault != k || run.calls.faults != faults) return run;
    const std::vector<fault::CallRecord> failed = FailedCalls(run.calls);
    for (const fault::CallRecord& call : failed) ++injected[call.call];
    EXPECT_EQ(BrokenPromise(failed, fixture.clean(), run.outcome), "")
        << where << "; status " << run.outcome.exit_status << "\n"
        << run.outcome.output << run.outcome.error;
    return run;
  };
  for (size_t k = 1; k <= calls.size(); ++k) {
    const std::string where = Where(calls[k - 1], k, "EIO");
    const FaultRun run = expect_promises_kept(std::to_string(k) + ":EIO", k, 1, where);
    // The look-up that follows an open that failed is made only then: it fails with the open, as
    // both do where the disk cannot read the file's entry.
    if (calls[k - 1].call == fault::Call::Open && run.calls.listed.size() > k &&
        run.calls.listed[k].call == fault::Call::Stat) {
      expect_promises_kept(std::to_string(k) + ":EIO," + std::to_string(k + 1) + ":EIO", k, 2,
                           where + " and at the look-up after it");
    }
  }
  std::cout << "[  FAULTS  ] tarnwick-check " << GetParam().name << ": faults injected";
  for (const auto& [call, count] : injected) {
    std::cout << ", " << fault::CallName(call) << " " << count;
  }
  std::cout << "\n";
}

// A read or write that moves half of what it was asked: the check goes on and finds the same.
TEST_P(CheckFaults, AShortTransferChangesNothingFound) {
  TARNWICK_LINUX_ONLY("the fault build is a Linux program");
  const Fixture fixture(GetParam());
  const std::set<fault::Call> transfers = {fault::Call::Read, fault::Call::Pread,
                                           fault::Call::Write};
  int shortened = 0;
  for (size_t k = 1; k <= fixture.calls().size(); ++k) {
    if (!transfers.contains(fixture.calls()[k - 1].call)) continue;
    const std::string where = Where(fixture.calls()[k - 1], k, "a short transfer");
    const FaultRun run = fixture.Run(std::to_string(k) + ":short", where);
    shortened += static_cast<int>(run.calls.faults);
    EXPECT_EQ(run.outcome.exit_status, fixture.clean().exit_status) << where;
    EXPECT_EQ(run.outcome.output, fixture.clean().output) << where;
    EXPECT_EQ(run.outcome.error, "") << where;
  }
  EXPECT_GT(shortened, 0);
}

// SIGINT, SIGTERM and SIGKILL in turn, call by call: the check holds nothing to put back, and
// ends by the signal with the folder as it was and what it had said so far.
TEST_P(CheckFaults, AnInterruptionAtAnyCallEndsItWithNothingChanged) {
  TARNWICK_LINUX_ONLY("the fault build is a Linux program");
  const Fixture fixture(GetParam());
  static constexpr struct {
    const char* name;
    int number;
  } kSignals[] = {{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGKILL", SIGKILL}};
  for (size_t k = 1; k <= fixture.calls().size(); ++k) {
    const auto& signal = kSignals[k % 3];
    const std::string where = Where(fixture.calls()[k - 1], k, signal.name);
    const FaultRun run = fixture.Run(std::to_string(k) + ":" + signal.name, where);
    EXPECT_EQ(run.outcome.signal, signal.number) << where;
    EXPECT_TRUE(fixture.clean().output.starts_with(run.outcome.output)) << where;
    EXPECT_EQ(run.outcome.error, "") << where;
  }
}

// A checksum file whose open fails, and the look-up that follows too (as both do where the disk
// cannot read its entry), is not taken for none: the set goes verified or not at all.
TEST(ChecksumFileFaults, AnOpenAndALookUpThatFailPassNoDamagedSetUnverified) {
  TARNWICK_LINUX_ONLY("the fault build is a Linux program");
  static const CheckSet kDamaged = {
      "Damaged", WriteDamagedSet, {"../target.bin", "fix.txt", "fix.undo.txt"}, "out", 2};
  const Fixture fixture(kDamaged);
  const std::string changed = "fix/0003.bin: changed since the patch was made\r\n";
  EXPECT_THAT(fixture.clean().output, ::testing::HasSubstr(changed));
  // The checksum file's open: the one whose failure names it.
  size_t open = 0;
  for (size_t k = 1; k <= fixture.calls().size() && open == 0; ++k) {
    if (fixture.calls()[k - 1].call != fault::Call::Open) continue;
    const FaultRun run =
        fixture.Run(std::to_string(k) + ":EIO", "EIO at call " + std::to_string(k));
    if (run.outcome.error.starts_with("tarnwick-check: fix.sha256: cannot open it")) open = k;
  }
  ASSERT_NE(open, 0u);
  const FaultRun run = fixture.Run(
      std::to_string(open) + ":EIO," + std::to_string(open + 1) + ":EIO", "the checksum file");
  ASSERT_EQ(run.calls.faults, 2u);
  EXPECT_EQ(run.calls.listed.at(open).call, fault::Call::Stat);
  EXPECT_EQ(run.outcome.exit_status, 2) << run.outcome.output;
  EXPECT_THAT(run.outcome.output, ::testing::Not(::testing::HasSubstr("cannot be verified")));
  EXPECT_THAT(
      run.outcome.output + run.outcome.error,
      ::testing::AnyOf(::testing::HasSubstr(changed), ::testing::HasSubstr("fix.sha256: cannot ")));
}

INSTANTIATE_TEST_SUITE_P(Sets, CheckFaults, ::testing::ValuesIn(kSets), test_support::RowName());

}  // namespace
}  // namespace tarnwick::e2e
