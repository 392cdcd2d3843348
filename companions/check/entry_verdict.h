#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace tarnwick::companions {

// What a run would do with one entry when it reaches it, after the entries before it.
enum class Verdict {
  Applied,       // the target would hold the data file's bytes already: rewritten as they are
  Original,      // it would hold the undo list's bytes: the run patches them
  Differs,       // it would hold other bytes, told without an undo list: the run writes over them
  NotOriginal,   // with the undo list's entry: neither the data file's bytes nor the original ones
  NotANumber,    // the offset line is not a number: skipped without a word
  Negative,      // the offset is negative: skipped without a word
  Missing,       // the data file is not present: "ERROR: a data file does not exist!"
  PastEnd,       // the data would pass the target's end: "ERROR: an offset too big!"
  Empty,         // an empty data file: "SKIP: offset N; bytes: 0"
  Unreadable,    // the data file cannot be opened or read: the run would end with "FATAL ERROR!"
  UndoUnpaired,  // the undo list's entry does not pair with this one: the version cannot be told
};

constexpr size_t kVerdictCount = static_cast<size_t>(Verdict::UndoUnpaired) + 1;

// How many entries had each verdict, and how many moving entries the undo list paired.
class VerdictTally {
 public:
  void Count(Verdict verdict, bool paired) {
    ++counts_[static_cast<size_t>(verdict)];
    if (paired && verdict == Verdict::Applied) ++paired_applied_;
  }
  size_t Of(Verdict verdict) const { return counts_[static_cast<size_t>(verdict)]; }
  // Entries that the undo list paired and that the target holds patched already.
  size_t PairedApplied() const { return paired_applied_; }

 private:
  std::array<size_t, kVerdictCount> counts_{};
  size_t paired_applied_ = 0;
};

// The run's outcome for the whole list, in the order in which they take precedence.
enum class Outcome {
  DamagedPatch,       // a file of the set is not what its checksum file says was made
  TargetNotWritable,  // the run cannot open the target for writing: "Target file open error!"
  SizeMismatch,       // the run would change nothing at all
  CannotTell,         // a data file or the undo list could not be read or paired
  BrokenList,         // the run would report an error and end with "Wrong patch."
  NotThisVersion,     // with the undo list: some entry is neither original nor applied
  AlreadyPatched,     // the run would change no byte
  VersionUnknown,     // the undo list ends early, and the entries it pairs are not all original
  WouldPatch,         // the run would change the target, and nothing stands in its way
};

// What the entries and the target add up to.
struct CheckFindings {
  VerdictTally tally;
  bool with_undo_list = false;
  bool undo_list_short = false;  // some moving entries came after the undo list's last
  bool ends_changed = false;     // the target would end with other bytes than it has
};

// The outcome for a target that the run can open and whose size is the declared one.
Outcome JudgeEntries(const CheckFindings& findings);

// 0 already patched; 1 would patch and nothing stands in the way; 2 for every other outcome.
int ExitStatusOf(Outcome outcome);

// The outcome in the words of the check's last line.
std::string OutcomeWords(Outcome outcome);

}  // namespace tarnwick::companions
