// The plan of one entry, in the run's order, on real files: what the run does with it before any
// byte moves, and the one bound test.

#include "engine/entry_plan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <ostream>
#include <string>

#include "base/failure.h"
#include "tests/support/row_names.h"
#include "tests/support/scratch_folder.h"

namespace tarnwick {
namespace {

using test_support::ScratchFolder;

// The top of the int64_t range, where a plain offset plus size would overflow.
constexpr int64_t kTop = std::numeric_limits<int64_t>::max();

struct BoundRow {
  int64_t offset;
  int64_t data_size;
  int64_t target_size;
  bool within;
};

// Within means offset plus size is at most the target size, worked out without overflow: 90+10 in
// 100 is within, 91+10 is not, kTop+1 is refused rather than wrapping, 0+kTop fits a kTop target
// and 1+kTop does not.
TEST(EndsWithinTarget, AllowsTheLastByteAndNeverWraps) {
  for (const BoundRow& row : {BoundRow{90, 10, 100, true}, BoundRow{91, 10, 100, false},
                              BoundRow{100, 0, 100, true}, BoundRow{101, 0, 100, false},
                              BoundRow{kTop, 1, 100, false}, BoundRow{kTop, kTop, kTop, false},
                              BoundRow{0, kTop, kTop, true}, BoundRow{1, kTop, kTop, false}}) {
    EXPECT_EQ(EndsWithinTarget(row.offset, row.data_size, row.target_size), row.within)
        << row.offset << " + " << row.data_size << " in " << row.target_size;
  }
}

struct PlanRow {
  const char* name;
  int64_t offset;
  // A comparison of an empty optional with "/" is false, so rows with no data file make nothing.
  std::optional<std::string> data;  // none: no data file; "/" : a folder of that name
  EntryAction action;
  int64_t data_size = 0;
};

using tarnwick::test_support::PrintTo;

class PlanRows : public ::testing::TestWithParam<PlanRow> {};

// The target: 10 bytes.
TEST_P(PlanRows, DecideInTheRunsOrder) {
  // Each row gets a scratch folder of its own, and every hold kind must give it the same plan.
  const PlanRow& row = GetParam();
  ScratchFolder scratch;
  if (row.data == "/") {
    std::filesystem::create_directory(scratch / "data.bin");
  } else if (row.data) {
    scratch.Write("data.bin", *row.data);
  }
  for (const DataFileHold hold :
       {DataFileHold::ExclusiveForReading, DataFileHold::ExclusiveForReadingAndWriting,
        DataFileHold::SharedForReading}) {
    // The target size passed is 10, so offset 7 with 3 bytes ends exactly at the end.
    const EntryPlan plan = PlanEntry(row.offset, scratch / "data.bin", hold, 10);
    EXPECT_EQ(plan.action, row.action);
    EXPECT_EQ(plan.data_size, row.data_size);
    EXPECT_EQ(plan.offset, row.offset);
    // Only a plan that skips or finds no file leaves data_file empty; Copy, Empty and PastTheEnd
    // all keep the opened file, since its size had to be read.
    const bool looked_at =
        row.action != EntryAction::Skip && row.action != EntryAction::DataFileMissing;
    EXPECT_EQ(plan.data_file.has_value(), looked_at);
  }
}

// A negative offset skips before the file is looked for, and a folder counts as missing. Bounds go
// by the size read: 7+3 copies, 8+3 is past the end, and an empty file is Empty at 10 but
// PastTheEnd at 11.
INSTANTIATE_TEST_SUITE_P(
    Entries, PlanRows,
    ::testing::Values(PlanRow{"Negative", -1, "abc", EntryAction::Skip},
                      PlanRow{"NegativeNeverLooksForTheFile", -5, std::nullopt, EntryAction::Skip},
                      PlanRow{"Missing", 3, std::nullopt, EntryAction::DataFileMissing},
                      PlanRow{"AFolderIsNoDataFile", 3, "/", EntryAction::DataFileMissing},
                      PlanRow{"Copy", 3, "abc", EntryAction::Copy, 3},
                      PlanRow{"CopyUpToTheLastByte", 7, "abc", EntryAction::Copy, 3},
                      PlanRow{"OneBytePastTheEnd", 8, "abc", EntryAction::PastTheEnd, 3},
                      PlanRow{"OffsetAtTheTopOfTheRange", kTop, "a", EntryAction::PastTheEnd, 1},
                      PlanRow{"EmptyAtTheEnd", 10, "", EntryAction::Empty},
                      PlanRow{"EmptyPastTheEnd", 11, "", EntryAction::PastTheEnd}),
    tarnwick::test_support::RowName());

// Both shared plans stay alive to the end of the test, so their holds are still in place when the
// exclusive one is asked for.
TEST(PlanEntry, SharedHoldsOfOneDataFileGoSideBySide) {
  ScratchFolder scratch;
  const std::string name = scratch.Write("data.bin", "abc");
  const EntryPlan first = PlanEntry(0, name, DataFileHold::SharedForReading, 10);
  const EntryPlan second = PlanEntry(0, name, DataFileHold::SharedForReading, 10);
  EXPECT_EQ(first.action, EntryAction::Copy);
  EXPECT_EQ(second.action, EntryAction::Copy);
  // An exclusive hold, as the run takes, is refused meanwhile.
  EXPECT_THROW(PlanEntry(0, name, DataFileHold::ExclusiveForReading, 10), IoFailure);
}

}  // namespace
}  // namespace tarnwick
