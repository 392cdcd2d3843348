// The check's outcome from the entries' verdicts, and its exit status.

#include "companions/check/entry_verdict.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarnwick::companions {
namespace {

// One case: the verdicts counted into a VerdictTally, whether an undo list is present, and the
// outcome and exit status expected.
struct OutcomeRow {
  const char* name;
  std::vector<Verdict> verdicts;
  bool with_undo_list;
  Outcome expected;
  int status;
};

void PrintTo(const OutcomeRow& row, std::ostream* out) { *out << row.name; }

class OutcomeRows : public testing::TestWithParam<OutcomeRow> {};

// The rows show the ranking: Applied and the skipped or empty verdicts leave AlreadyPatched, even
// with no entries; an Original gives WouldPatch; Differs gives NotThisVersion only with an undo
// list; Missing or PastEnd give BrokenList, over Differs; Unreadable, over Missing, and
// UndoUnpaired give CannotTell.
TEST_P(OutcomeRows, FollowTheMostTellingVerdict) {
  const OutcomeRow& row = GetParam();
  VerdictTally tally;
  for (const Verdict verdict : row.verdicts) tally.Count(verdict);
  const Outcome outcome = JudgeEntries(tally, row.with_undo_list);
  // OutcomeWords names the outcome actually got when the comparison fails.
  EXPECT_EQ(outcome, row.expected) << OutcomeWords(outcome);
  // Status 0 for AlreadyPatched, 1 for WouldPatch and NotThisVersion, 2 for BrokenList and
  // CannotTell.
  EXPECT_EQ(ExitStatusOf(outcome), row.status);
}

using enum Verdict;

INSTANTIATE_TEST_SUITE_P(
    Rows, OutcomeRows,
    testing::Values(
        OutcomeRow{"NoEntries", {}, true, Outcome::AlreadyPatched, 0},
        OutcomeRow{"AllApplied", {Applied, Applied}, true, Outcome::AlreadyPatched, 0},
        OutcomeRow{"SkippedAndEmptyChangeNothing",
                   {Applied, NotANumber, Negative, Empty},
                   true,
                   Outcome::AlreadyPatched,
                   0},
        OutcomeRow{"AllOriginal", {Original, Original}, true, Outcome::WouldPatch, 1},
        OutcomeRow{"HalfPatched", {Applied, Original}, true, Outcome::WouldPatch, 1},
        OutcomeRow{
            "OneDiffersWithUndo", {Original, Differs, Applied}, true, Outcome::NotThisVersion, 1},
        OutcomeRow{
            "DiffersWithoutUndoIsStillToPatch", {Differs, Applied}, false, Outcome::WouldPatch, 1},
        OutcomeRow{"MissingDataFile", {Original, Missing}, true, Outcome::BrokenList, 2},
        OutcomeRow{
            "PastTheEndOutweighsAnotherVersion", {Differs, PastEnd}, true, Outcome::BrokenList, 2},
        OutcomeRow{
            "UnreadableDataFile", {Applied, Unreadable, Missing}, true, Outcome::CannotTell, 2},
        OutcomeRow{
            "UndoListThatDoesNotPair", {Original, UndoUnpaired}, true, Outcome::CannotTell, 2}),
    [](const auto& row_info) { return std::string(row_info.param.name); });

// No verdict row reaches SizeMismatch, so its status is checked on its own.
TEST(ExitStatusOf, ASizeMismatchIsTrouble) { EXPECT_EQ(ExitStatusOf(Outcome::SizeMismatch), 2); }

}  // namespace
}  // namespace tarnwick::companions
