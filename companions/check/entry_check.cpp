/*
 * Works out what a forward run would do with one list entry when it reaches it. CheckEntry reads
 * the offset line and lets PlanEntry plan the entry as the run would, with the data file held
 * shared for reading. JudgePlan turns each action other than a copy into a verdict and hands
 * copies to CheckCopy. CheckCopy compares the simulated target's bytes with the data file's and,
 * when the undo list pairs, the undo data file's. A file that cannot be read becomes an Unreadable
 * finding instead of a raised failure.
 */
#include "companions/check/entry_check.h"

#include <array>

#include "base/failure.h"
#include "companions/check/number_reasons.h"
#include "companions/common/messages.h"
#include "engine/entry_application.h"
#include "engine/entry_plan.h"
#include "engine/patch_run.h"
#include "patchlist/int64_field.h"
#include "platform/platform.h"

namespace tarnwick::companions {
namespace {

// "; the run writes "LINE"": the line quoted from the run's own spelling of it.
std::string RunWrites(std::string_view line) {
  return "; the run writes \"" + std::string(line) + "\"";
}

std::string RunWouldEnd() {
  return "; the run would end with \"" + std::string(kFatalErrorLine) + "\"";
}

EntryFinding Skipped(const ListEntry& entry) {
  EntryFinding finding;
  finding.verdict = Verdict::NotANumber;
  finding.words = "skipped without a word: the offset line is not a number";
  // WhyNotANumber gives an empty string when it has no reason to add, and then no parentheses are
  // added.
  if (const std::string why = WhyNotANumber(entry.offset_line); !why.empty()) {
    finding.words += " (" + why + ")";
  }
  // An empty offset line with a name under it suggests the list has lost a line. A name line that
  // reads as a number suggests the same shift the other way.
  if (entry.offset_line.empty() && !entry.data_file_name.empty()) {
    finding.words += "; a blank line here shifts the pairs of every later line";
  } else if (NumberOrNone(entry.data_file_name)) {
    finding.words += "; its name line holds a number: are the pairs shifted?";
  }
  return finding;
}

// The undo list's data file for an entry that moves bytes, or the reason it does not pair.
std::optional<BinaryFile> OpenUndoData(int64_t offset, const ListEntry& undo, int64_t size,
                                       std::string& unpaired, ReadDigests* digests) {
  // An undo offset line that is not a number gives no value, so it never equals `offset` and also
  // counts as unpaired.
  if (NumberOrNone(undo.offset_line) != offset) {
    unpaired = "its entry on line " + std::to_string(undo.line) + " has the offset line " +
               Quoted(undo.offset_line);
    return std::nullopt;
  }
  std::optional<BinaryFile> data;
  try {
    // A file that is absent gives an empty optional. Only a file that is present but cannot be
    // opened raises, which is reported here instead of passed on.
    data = BinaryFile::OpenSharedForReadingIfPresent(undo.data_file_name);
  } catch (const IoFailure& failure) {
    unpaired =
        Quoted(undo.data_file_name) + " cannot be read (" + FileErrorMessage(failure.code()) + ")";
    return std::nullopt;
  }
  if (!data) {
    unpaired = Quoted(undo.data_file_name) + " is missing";
  } else if (data->Size() != size) {
    unpaired = Quoted(undo.data_file_name) + " has " + CountOf(data->Size(), "byte", "bytes");
    DigestTaking(digests, undo.data_file_name, *data).Keep();
    data.reset();
  }
  return data;
}

// The copy of a present data file: its bytes against those the target would hold by then.
EntryFinding CheckCopy(EntryFinding finding, EntryPlan& plan, const ListEntry& entry,
                       SimulatedTarget& target, const UndoSide& undo, ReadDigests* digests) {
  const std::string run_line = EntryLineOf(plan, PatchMode::Forward, entry.data_file_name);
  std::optional<BinaryFile> undo_data;
  std::string unpaired;
  // Once the undo list has ended, `undo.entry` is empty, so nothing is paired and `unpaired` stays
  // empty. The entry is then told without the undo list.
  if (undo.given && undo.entry) {
    undo_data = OpenUndoData(plan.offset, *undo.entry, plan.data_size, unpaired, digests);
  }
  std::optional<DigestTaking> undo_digest;
  if (undo_data) undo_digest.emplace(digests, undo.entry->data_file_name, *undo_data);
  BinaryFile& data = *plan.data_file;
  // Candidate 0 is the data file and candidate 1 the undo data. The span is cut to one entry when
  // there is no undo data, so `equal[1]` is read only when undo data was opened.
  const std::array<BinaryFile*, kMostCandidates> candidates = {&data,
                                                               undo_data ? &*undo_data : nullptr};
  StretchMatch equal;
  bool untouched = true;
  try {
    equal = target.Match(plan.offset, std::span(candidates).first(undo_data ? 2 : 1),
                         plan.data_size, untouched);
  } catch (const IoFailure& failure) {
    // The undo file's digest is kept even when the comparison fails, so the bytes read so far
    // still count.
    if (undo_digest) undo_digest->Keep();
    finding.verdict = Verdict::Unreadable;
    finding.words = "cannot be compared (" + FileErrorMessage(failure.code()) + ")" + RunWouldEnd();
    return finding;
  }
  if (undo_digest) undo_digest->Keep();
  // The write is recorded only when the data file's bytes are not already there. Later entries are
  // then compared against what the target would hold by then.
  if (!equal[0]) {
    target.RecordWrite(plan.offset, plan.data_size, entry.data_file_name, untouched);
  }
  // Only an undo file that opened and had the right size counts as paired. This feeds
  // VerdictTally's PairedApplied.
  finding.paired = undo_data.has_value();
  // An unpaired undo entry takes precedence over every match result, even "applied already".
  if (!unpaired.empty()) {
    finding.verdict = Verdict::UndoUnpaired;
    finding.words = "the undo list does not pair here: " + unpaired + RunWrites(run_line);
  } else if (equal[0]) {
    finding.verdict = Verdict::Applied;
    finding.words = "applied already" + RunWrites(run_line);
  } else if (undo_data && equal[1]) {
    finding.verdict = Verdict::Original;
    finding.words = "original" + RunWrites(run_line);
  } else if (undo_data) {
    finding.verdict = Verdict::NotOriginal;
    finding.words =
        "differs: neither the data file's bytes nor the original ones" + RunWrites(run_line);
  } else {
    finding.verdict = Verdict::Differs;
    finding.words = "differs" + RunWrites(run_line);
  }
  return finding;
}

// Which of the files that the run holds the data file is, if any.
std::string HeldByTheRun(const BinaryFile& data_file, const RunHolds& holds) {
  const platform::FileIdentity identity = data_file.Identity();
  // When a file's identity cannot be known, no match is claimed.
  if (!identity.IsKnown()) return "";
  if (identity == holds.target) return "the target itself";
  if (identity == holds.list) return "the list itself";
  return "";
}

// The entry as planned: what the run would do with it.
EntryFinding JudgePlan(EntryFinding finding, EntryPlan& plan, const ListEntry& entry,
                       SimulatedTarget& target, int64_t target_size, const UndoSide& undo,
                       const RunHolds& holds, ReadDigests* digests) {
  // A data file that is the target or the list itself is judged before the action. The run already
  // holds that file, so it would end there.
  if (plan.data_file) {
    finding.data_size = plan.data_size;
    if (const std::string held = HeldByTheRun(*plan.data_file, holds); !held.empty()) {
      finding.verdict = Verdict::Unreadable;
      finding.words = "cannot be opened by the run: it is " + held + RunWouldEnd();
      return finding;
    }
  }
  const std::string run_line = EntryLineOf(plan, PatchMode::Forward, entry.data_file_name);
  switch (plan.action) {
    case EntryAction::Skip:
      finding.verdict = Verdict::Negative;
      finding.words = "skipped without a word: the offset is negative";
      return finding;
    case EntryAction::DataFileMissing:
      finding.verdict = Verdict::Missing;
      finding.words = "data file missing" + RunWrites(run_line);
      return finding;
    case EntryAction::PastTheEnd:
      finding.verdict = Verdict::PastEnd;
      finding.words = "past the target's end (" + CountOf(target_size, "byte", "bytes") + ")" +
                      RunWrites(run_line);
      return finding;
    case EntryAction::Empty:
      finding.verdict = Verdict::Empty;
      finding.words = "empty" + RunWrites(run_line) + " and moves nothing";
      return finding;
    case EntryAction::Copy:
      break;
  }
  return CheckCopy(std::move(finding), plan, entry, target, undo, digests);
}

}  // namespace

EntryFinding CheckEntry(const ListEntry& entry, SimulatedTarget& target, int64_t target_size,
                        const UndoSide& undo, const RunHolds& holds, ReadDigests* digests) {
  EntryFinding finding;
  finding.offset = NumberOrNone(entry.offset_line);
  // Without a number, no plan is made and no file is opened.
  if (!finding.offset) return Skipped(entry);
  EntryPlan plan;
  try {
    plan = PlanEntry(*finding.offset, entry.data_file_name, DataFileHold::SharedForReading,
                     target_size);
  } catch (const IoFailure& failure) {
    finding.verdict = Verdict::Unreadable;
    finding.words = "cannot be read (" + FileErrorMessage(failure.code()) + ")" + RunWouldEnd();
    return finding;
  }
  // No data file was opened, so there is no digest to take.
  if (!plan.data_file) {
    return JudgePlan(std::move(finding), plan, entry, target, target_size, undo, holds, digests);
  }
  // The digest is set up before the comparison so that it covers the bytes the comparison reads.
  // It is kept only after JudgePlan returns.
  DigestTaking data_digest(digests, entry.data_file_name, *plan.data_file);
  finding = JudgePlan(std::move(finding), plan, entry, target, target_size, undo, holds, digests);
  data_digest.Keep();
  return finding;
}

std::string EntryLine(const ListEntry& entry, const EntryFinding& finding) {
  std::string line = "line " + std::to_string(entry.line) + ": offset ";
  line += finding.offset ? std::to_string(*finding.offset) : Quoted(entry.offset_line);
  line += ", " + Quoted(entry.data_file_name);
  if (finding.data_size) line += ", " + CountOf(*finding.data_size, "byte", "bytes");
  return line + ": " + finding.words;
}

}  // namespace tarnwick::companions
