#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace tarnwick::companions {

// What a run would do with one entry of the list, told from the target as it is now.
enum class Verdict {
  Applied,     // the target already holds the data file's bytes: the run rewrites them as they are
  Original,    // the target holds the undo list's bytes: the run patches them
  Differs,     // the target holds other bytes: the run writes over them
  NotANumber,  // the offset line is not a number: skipped without a word
  Negative,    // the offset is negative: skipped without a word
  Missing,     // the data file is not present: "ERROR: a data file does not exist!"
  PastEnd,     // the data would pass the target's end: "ERROR: an offset too big!"
  Empty,       // an empty data file: "SKIP: offset N; bytes: 0"
  Unreadable,  // the data file cannot be opened or read: the run would end with "FATAL ERROR!"
  UndoUnpaired,  // the undo list's entry does not pair with this one: nothing can be told
};

constexpr size_t kVerdictCount = static_cast<size_t>(Verdict::UndoUnpaired) + 1;

// How many entries had each verdict.
class VerdictTally {
 public:
  void Count(Verdict verdict) { ++counts_[static_cast<size_t>(verdict)]; }
  size_t Of(Verdict verdict) const { return counts_[static_cast<size_t>(verdict)]; }

 private:
  std::array<size_t, kVerdictCount> counts_{};
};

// The run's outcome for the whole list, in the order in which they take precedence.
enum class Outcome {
  SizeMismatch,    // the run would change nothing at all
  CannotTell,      // a data file or the undo list could not be read or paired
  BrokenList,      // the run would report an error and end with "Wrong patch."
  NotThisVersion,  // some entry is neither original nor applied (told only with an undo list)
  WouldPatch,      // some entry would change the target
  AlreadyPatched,  // no entry would change a byte
};

// The outcome of a list whose target has the declared size, from its entries' verdicts.
Outcome JudgeEntries(const VerdictTally& tally, bool with_undo_list);

// 0 already patched, 1 when a run would still change something, 2 on trouble.
int ExitStatusOf(Outcome outcome);

// The outcome in the words of the check's last line.
std::string_view OutcomeWords(Outcome outcome);

}  // namespace tarnwick::companions
