#include "companions/check/entry_verdict.h"

namespace tarnwick::companions {

Outcome JudgeEntries(const VerdictTally& tally, bool with_undo_list) {
  if (tally.Of(Verdict::Unreadable) > 0 || tally.Of(Verdict::UndoUnpaired) > 0) {
    return Outcome::CannotTell;
  }
  if (tally.Of(Verdict::Missing) > 0 || tally.Of(Verdict::PastEnd) > 0) return Outcome::BrokenList;
  // Without the original bytes, other bytes cannot be told from bytes still to be patched.
  if (with_undo_list && tally.Of(Verdict::Differs) > 0) return Outcome::NotThisVersion;
  if (tally.Of(Verdict::Original) > 0 || tally.Of(Verdict::Differs) > 0) {
    return Outcome::WouldPatch;
  }
  return Outcome::AlreadyPatched;
}

int ExitStatusOf(Outcome outcome) {
  switch (outcome) {
    case Outcome::AlreadyPatched:
      return 0;
    case Outcome::WouldPatch:
    case Outcome::NotThisVersion:
      return 1;
    case Outcome::SizeMismatch:
    case Outcome::CannotTell:
    case Outcome::BrokenList:
      break;
  }
  return 2;
}

std::string_view OutcomeWords(Outcome outcome) {
  switch (outcome) {
    case Outcome::SizeMismatch:
      return "size mismatch: the run would change nothing";
    case Outcome::CannotTell:
      return "cannot tell: a file the check needs cannot be read or does not pair";
    case Outcome::BrokenList:
      return "broken list: the run would report an error and end with \"Wrong patch.\"";
    case Outcome::NotThisVersion:
      return "not this version";
    case Outcome::WouldPatch:
      return "would patch";
    case Outcome::AlreadyPatched:
      break;
  }
  return "already patched";
}

}  // namespace tarnwick::companions
