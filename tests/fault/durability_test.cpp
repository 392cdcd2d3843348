// The bytes that a line reports are stored first: a forward run that wrote syncs the target once,
// after its last entry and before its summary line, and one that wrote nothing does not sync; a
// reverse run syncs each data file after its copy and before its "OK:" line. A sync that fails is
// an entry failure. Driven through the fault-injecting build, whose call log shows which file
// each call was made on, in order.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>
#include <vector>

#include "platform/testing/fault/fault_log.h"
#include "tests/e2e/harness.h"
#include "tests/support/row_names.h"

namespace tarnwick::e2e {
namespace {

using fault::Call;
using fault::CallRecord;
using fault::RecordedCalls;

// A 100-byte target and two 3-byte data files, a.bin at offset 0 and b.bin at offset 10.
struct TwoEntries {
  std::string target = DistinctBytes(100, 21);
  std::string a = "aaa";
  std::string b = "bbb";

  void WriteInto(const Scratch& scratch) const {
    scratch.Write("target.bin", target);
    scratch.Write("a.bin", a);
    scratch.Write("b.bin", b);
    scratch.Write("list.txt", "100\n0\na.bin\n10\nb.bin\n");
  }
};

std::vector<std::string> Arguments(bool reverse) {
  std::vector<std::string> arguments = {"target.bin", "list.txt"};
  if (reverse) arguments.push_back("reverse");
  return arguments;
}

// Runs the fault-injecting build with the plan and returns its outcome and its call log.
Outcome RunLogged(const Scratch& scratch, const Run& base, const std::string& plan,
                  RecordedCalls& calls) {
  const Scratch logs;
  Run run = base;
  run.program = TARNWICK_FAULT_PROGRAM;
  run.environment = {std::string(fault::kLogVariable) + "=" + (logs / "calls"),
                     std::string(fault::kPlanVariable) + "=" + plan};
  const Outcome outcome = RunProgram(scratch, run);
  calls = fault::ReadFaultLog(logs / "calls");
  return outcome;
}

// The positions (from 0) of the calls of a kind in the log.
std::vector<size_t> PositionsOf(const RecordedCalls& calls, Call call) {
  std::vector<size_t> positions;
  for (size_t i = 0; i < calls.listed.size(); ++i) {
    if (calls.listed[i].call == call) positions.push_back(i);
  }
  return positions;
}

// Whether the call moves bytes into its descriptor's file: a kernel copy or a positional write.
bool WritesIntoFile(const CallRecord& call) {
  return call.call == Call::CopyFileRange || call.call == Call::Pwrite;
}

bool WritesALine(const CallRecord& call) { return call.call == Call::Write && call.fd == 1; }

// --- Which files are synced, and when ----------------------------------------------------------

// Standard output on a character device hands each line over at once, so the log shows each line
// in its place among the file calls.
TEST(SyncOrder, ForwardSyncsTheTargetOnceAfterItsLastCopyAndBeforeTheSummary) {
  Scratch scratch;
  const TwoEntries files;
  files.WriteInto(scratch);
  RecordedCalls calls;
  const Outcome outcome = RunLogged(
      scratch, {.arguments = Arguments(false), .output_channel = Channel::DevNull}, "", calls);
  ASSERT_EQ(outcome.exit_status, 0) << outcome.error;

  const std::vector<size_t> syncs = PositionsOf(calls, Call::Fdatasync);
  ASSERT_EQ(syncs.size(), 1u);
  const CallRecord sync = calls.listed[syncs[0]];
  size_t last_copy = 0, last_line = 0;
  for (size_t i = 0; i < calls.listed.size(); ++i) {
    if (WritesIntoFile(calls.listed[i])) {
      last_copy = i;
      EXPECT_EQ(calls.listed[i].fd, sync.fd) << "a copy went into another file than the synced one";
    }
    if (WritesALine(calls.listed[i])) last_line = i;
  }
  EXPECT_GT(syncs[0], last_copy) << "the target was synced before its last copy";
  EXPECT_LT(syncs[0], last_line) << "the summary line came before the sync";
  for (size_t i = syncs[0] + 1; i < last_line; ++i) {
    EXPECT_FALSE(WritesALine(calls.listed[i])) << "a line between the sync and the summary";
  }
}

TEST(SyncOrder, ReverseSyncsEachDataFileAfterItsCopyAndBeforeItsLine) {
  Scratch scratch;
  const TwoEntries files;
  files.WriteInto(scratch);
  RecordedCalls calls;
  const Outcome outcome = RunLogged(
      scratch, {.arguments = Arguments(true), .output_channel = Channel::DevNull}, "", calls);
  ASSERT_EQ(outcome.exit_status, 0) << outcome.error;

  // Each copy into a data file is followed by that file's sync, and only then by a line.
  size_t copies = 0;
  for (size_t i = 0; i < calls.listed.size(); ++i) {
    if (!WritesIntoFile(calls.listed[i])) continue;
    ++copies;
    const int data_file = calls.listed[i].fd;
    size_t next = i + 1;
    while (next < calls.listed.size() && WritesIntoFile(calls.listed[next])) ++next;
    ASSERT_LT(next, calls.listed.size());
    EXPECT_EQ(calls.listed[next].call, Call::Fdatasync) << "copy " << copies << " not synced next";
    EXPECT_EQ(calls.listed[next].fd, data_file) << "copy " << copies << " synced another file";
  }
  EXPECT_EQ(copies, 2u);
  EXPECT_EQ(PositionsOf(calls, Call::Fdatasync).size(), 2u) << "a file synced that was not written";
}

// A forward run syncs only when an entry wrote into the target: a sync with nothing to store
// still waits for the file system's journal and the device.
struct SyncNeedRow {
  const char* name;
  const char* list;  // over TwoEntries' files and empty.bin
  std::vector<std::string> lines;
  size_t syncs;
};

using tarnwick::test_support::PrintTo;

class ForwardSyncNeed : public ::testing::TestWithParam<SyncNeedRow> {};

TEST_P(ForwardSyncNeed, SyncsTheTargetOnlyWhenAnEntryWroteIntoIt) {
  const SyncNeedRow& row = GetParam();
  Scratch scratch;
  const TwoEntries files;
  files.WriteInto(scratch);
  scratch.Write("empty.bin", "");
  scratch.Write("list.txt", row.list);
  RecordedCalls calls;
  const Outcome outcome = RunLogged(scratch, {.arguments = Arguments(false)}, "", calls);
  ASSERT_EQ(outcome.exit_status, 0) << outcome.error;

  EXPECT_EQ(outcome.output, Lines(row.lines));
  EXPECT_EQ(PositionsOf(calls, Call::Fdatasync).size(), row.syncs);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ForwardSyncNeed,
    ::testing::Values(
        SyncNeedRow{"NoEntry", "100\n", {"Successfully patched!"}, 0},
        SyncNeedRow{"NegativeOffsetAndOffsetNotANumber",
                    "100\n-5\na.bin\nabc\nb.bin\n",
                    {"Successfully patched!"},
                    0},
        SyncNeedRow{"EmptyDataFile",
                    "100\n5\nempty.bin\n",
                    {"SKIP: offset 5; bytes: 0", "Successfully patched!"},
                    0},
        SyncNeedRow{
            "MissingDataFileAndOffsetPastTheEnd",
            "100\n0\nmissing.bin\n98\na.bin\n",
            {"ERROR: a data file does not exist!", "ERROR: an offset too big!", "Wrong patch."},
            0},
        // The refused entry leaves the target's position at 98, where the copy after it ends.
        SyncNeedRow{
            "EntryEndsWhereARefusedOneLeftTheTarget",
            "100\n98\na.bin\n95\nb.bin\n",
            {"ERROR: an offset too big!", "OK: Patched at offset 95; bytes: 3", "Wrong patch."},
            1},
        SyncNeedRow{"LastEntryWritesAfterOnesThatDoNot",
                    "100\n5\nempty.bin\n3\nmissing.bin\n3\na.bin\n",
                    {"SKIP: offset 5; bytes: 0", "ERROR: a data file does not exist!",
                     "OK: Patched at offset 3; bytes: 3", "Wrong patch."},
                    1}),
    tarnwick::test_support::RowName());

// --- A sync that fails -------------------------------------------------------------------------

struct SyncFailureRow {
  const char* name;
  bool reverse;
  const char* error;
  size_t failing_sync;  // which sync of the run fails, from 1
  std::vector<std::string> lines;
  bool b_copied;  // whether b.bin's entry was carried out (a.bin's always is)
};

// Rows show as their names in test output.
using tarnwick::test_support::PrintTo;

class SyncFailureRows : public ::testing::TestWithParam<SyncFailureRow> {};

TEST_P(SyncFailureRows, EndTheRunWithFatalErrorInPlaceOfTheLineThatWouldClaimTheBytes) {
  const SyncFailureRow& row = GetParam();
  Scratch scratch;
  const TwoEntries files;
  files.WriteInto(scratch);
  const e2e::Run run = {.arguments = Arguments(row.reverse)};
  RecordedCalls clean;
  ASSERT_EQ(RunLogged(scratch, run, "", clean).exit_status, 0);
  const std::vector<size_t> syncs = PositionsOf(clean, Call::Fdatasync);
  ASSERT_GE(syncs.size(), row.failing_sync);
  files.WriteInto(scratch);

  RecordedCalls calls;
  const std::string plan = std::to_string(syncs[row.failing_sync - 1] + 1) + ":" + row.error;
  const Outcome outcome = RunLogged(scratch, run, plan, calls);

  EXPECT_EQ(calls.faults, 1u);
  EXPECT_EQ(outcome.output, Lines(row.lines));
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(outcome.exit_status, 0);
  // Nothing is undone: what was written before the failed sync stays written.
  std::string target = files.target;
  std::string a = files.a;
  std::string b = files.b;
  if (row.reverse) {
    a = files.target.substr(0, 3);
    if (row.b_copied) b = files.target.substr(10, 3);
  } else {
    target.replace(0, 3, files.a);
    if (row.b_copied) target.replace(10, 3, files.b);
  }
  EXPECT_EQ(scratch.Read("target.bin"), target);
  EXPECT_EQ(scratch.Read("a.bin"), a);
  EXPECT_EQ(scratch.Read("b.bin"), b);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SyncFailureRows,
    ::testing::Values(
        SyncFailureRow{"ForwardTargetIoError",
                       false,
                       "EIO",
                       1,
                       {"OK: Patched at offset 0; bytes: 3", "OK: Patched at offset 10; bytes: 3",
                        "FATAL ERROR!"},
                       true},
        SyncFailureRow{"ForwardTargetDiskFull",
                       false,
                       "ENOSPC",
                       1,
                       {"OK: Patched at offset 0; bytes: 3", "OK: Patched at offset 10; bytes: 3",
                        "FATAL ERROR!"},
                       true},
        SyncFailureRow{
            "ReverseFirstDataFile", true, "EIO", 1, {"Reverse patching!", "FATAL ERROR!"}, false},
        SyncFailureRow{"ReverseSecondDataFile",
                       true,
                       "ENOSPC",
                       2,
                       {"Reverse patching!", "OK: Patched at offset 0; bytes: 3", "FATAL ERROR!"},
                       true}),
    tarnwick::test_support::RowName());

}  // namespace
}  // namespace tarnwick::e2e
