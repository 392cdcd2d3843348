/*
 * Adds up a check's findings into one outcome, and turns that outcome into an exit status and a
 * last line. JudgeEntries tests the tallied verdicts in precedence order: read or pairing trouble
 * first, then a broken list, then a wrong version, then whether anything changes.
 */
#include "companions/check/entry_verdict.h"

#include "engine/patch_run.h"

namespace tarnwick::companions {

Outcome JudgeEntries(const CheckFindings& findings) {
  const VerdictTally& tally = findings.tally;
  // Unreadable or unpaired entries hide what the target holds, so no later test can be trusted.
  if (tally.Of(Verdict::Unreadable) > 0 || tally.Of(Verdict::UndoUnpaired) > 0) {
    return Outcome::CannotTell;
  }
  if (tally.Of(Verdict::Missing) > 0 || tally.Of(Verdict::PastEnd) > 0) return Outcome::BrokenList;
  if (tally.Of(Verdict::NotOriginal) > 0) return Outcome::NotThisVersion;
  // This is tested only after the error verdicts, so a broken list that would change nothing is
  // still BrokenList.
  if (!findings.ends_changed) return Outcome::AlreadyPatched;
  // Entries past the undo list's end are told without it: only a target whose paired entries are
  // all original can be the version the patch was made for.
  if (findings.undo_list_short && tally.PairedApplied() > 0) return Outcome::VersionUnknown;
  return Outcome::WouldPatch;
}

// JudgeEntries never returns DamagedPatch, TargetNotWritable or SizeMismatch, so those outcomes
// must come from the caller.
int ExitStatusOf(Outcome outcome) {
  switch (outcome) {
    case Outcome::AlreadyPatched:
      return 0;
    case Outcome::WouldPatch:
      return 1;
    case Outcome::DamagedPatch:
    case Outcome::TargetNotWritable:
    case Outcome::SizeMismatch:
    case Outcome::CannotTell:
    case Outcome::BrokenList:
    case Outcome::NotThisVersion:
    case Outcome::VersionUnknown:
      break;
  }
  // A value outside the listed enumerators also falls through to 2.
  return 2;
}

std::string OutcomeWords(Outcome outcome) {
  switch (outcome) {
    case Outcome::DamagedPatch:
      return "damaged patch: the set is not the one that was made; do not run it";
    case Outcome::TargetNotWritable:
      return "target not writable: the run would say \"" + std::string(kTargetOpenErrorLine) + "\"";
    case Outcome::SizeMismatch:
      return "size mismatch: the run would change nothing";
    case Outcome::CannotTell:
      return "cannot tell: a file the check needs cannot be read or does not pair";
    case Outcome::BrokenList:
      return "broken list: the run would report an error and end with \"" +
             std::string(kWrongPatchLine) + "\"";
    case Outcome::NotThisVersion:
      return "not this version";
    case Outcome::VersionUnknown:
      return "cannot tell the version: the undo list ends before the list, and the target is "
             "partly patched";
    case Outcome::WouldPatch:
      return "would patch";
    case Outcome::AlreadyPatched:
      break;
  }
  return "already patched";
}

}  // namespace tarnwick::companions
