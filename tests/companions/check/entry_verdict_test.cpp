// The check's outcome from the entries' verdicts and the target's end state, and its exit status.

#include "companions/check/entry_verdict.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/row_names.h"

namespace tarnwick::companions {
namespace {

// One case for JudgeEntries: the verdicts to tally, the list and end-state flags, and the outcome
// and exit status expected.
struct OutcomeRow {
  const char* name;
  std::vector<Verdict> verdicts;
  bool with_undo_list;
  bool ends_changed;
  Outcome expected;
  int status;
  // True when the undo list ended before the entries did.
  bool undo_list_short = false;
  bool paired = true;  // the undo list pairs the moving entries
};

using tarnwick::test_support::PrintTo;

class OutcomeRows : public testing::TestWithParam<OutcomeRow> {};

TEST_P(OutcomeRows, FollowTheMostTellingFinding) {
  const OutcomeRow& row = GetParam();
  CheckFindings findings;
  // Each verdict is counted with the row's one pairing flag.
  for (const Verdict verdict : row.verdicts) findings.tally.Count(verdict, row.paired);
  findings.with_undo_list = row.with_undo_list;
  findings.ends_changed = row.ends_changed;
  findings.undo_list_short = row.undo_list_short;
  // The outcome comes from the tally and flags alone; ExitStatusOf then maps it to 0, 1 or 2.
  const Outcome outcome = JudgeEntries(findings);
  EXPECT_EQ(outcome, row.expected) << OutcomeWords(outcome);
  EXPECT_EQ(ExitStatusOf(outcome), row.status);
}

using enum Verdict;

// These rows set the precedence. NotANumber, Negative and Empty leave AlreadyPatched standing. One
// NotOriginal gives NotThisVersion, but PastEnd outweighs it (BrokenList), and Unreadable
// outweighs Missing (CannotTell). Differs without an undo list is WouldPatch when the ends
// changed, and AlreadyPatched when they did not. With a short undo list, Original and Differs
// still give WouldPatch, while Applied beside Original gives VersionUnknown. An empty list of
// verdicts is AlreadyPatched.
INSTANTIATE_TEST_SUITE_P(
    Rows, OutcomeRows,
    testing::Values(
        OutcomeRow{"NoEntries", {}, true, false, Outcome::AlreadyPatched, 0},
        OutcomeRow{"AllApplied", {Applied, Applied}, true, false, Outcome::AlreadyPatched, 0},
        OutcomeRow{"SkippedAndEmptyChangeNothing",
                   {Applied, NotANumber, Negative, Empty},
                   true,
                   false,
                   Outcome::AlreadyPatched,
                   0},
        OutcomeRow{"AllOriginal", {Original, Original}, true, true, Outcome::WouldPatch, 1},
        OutcomeRow{"HalfPatched", {Applied, Original}, true, true, Outcome::WouldPatch, 1},
        OutcomeRow{"OneNotOriginal",
                   {Original, NotOriginal, Applied},
                   true,
                   true,
                   Outcome::NotThisVersion,
                   2},
        OutcomeRow{"DiffersWithoutUndoIsStillToPatch",
                   {Differs, Applied},
                   false,
                   true,
                   Outcome::WouldPatch,
                   1},
        // Entries that write over one another can leave every byte as it was.
        OutcomeRow{"DiffersButEndsUnchanged",
                   {Differs, Differs},
                   false,
                   false,
                   Outcome::AlreadyPatched,
                   0},
        OutcomeRow{"MissingDataFile", {Original, Missing}, true, true, Outcome::BrokenList, 2},
        OutcomeRow{"PastTheEndOutweighsAnotherVersion",
                   {NotOriginal, PastEnd},
                   true,
                   true,
                   Outcome::BrokenList,
                   2},
        OutcomeRow{"UnreadableDataFile",
                   {Applied, Unreadable, Missing},
                   true,
                   true,
                   Outcome::CannotTell,
                   2},
        OutcomeRow{"UndoListThatDoesNotPair",
                   {Original, UndoUnpaired},
                   true,
                   true,
                   Outcome::CannotTell,
                   2},
        OutcomeRow{"ShortUndoListAllPairedOriginal",
                   {Original, Differs},
                   true,
                   true,
                   Outcome::WouldPatch,
                   1,
                   true},
        OutcomeRow{"ShortUndoListPartlyPatched",
                   {Applied, Original},
                   true,
                   true,
                   Outcome::VersionUnknown,
                   2,
                   true}),
    tarnwick::test_support::RowName());

// Each outcome listed here maps to status 2. In the rows above, AlreadyPatched gives 0 and
// WouldPatch gives 1.
TEST(ExitStatusOf, EveryOutcomeButTheTwoIsTrouble) {
  for (const Outcome outcome :
       {Outcome::TargetNotWritable, Outcome::SizeMismatch, Outcome::CannotTell, Outcome::BrokenList,
        Outcome::NotThisVersion, Outcome::VersionUnknown}) {
    EXPECT_EQ(ExitStatusOf(outcome), 2) << OutcomeWords(outcome);
  }
}

}  // namespace
}  // namespace tarnwick::companions
