#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "companions/check/entry_verdict.h"
#include "companions/common/list_walk.h"
#include "engine/binary_file.h"

namespace tarnwick::companions {

// What the check found for one entry.
struct EntryFinding {
  Verdict verdict = Verdict::NotANumber;
  std::optional<int64_t> data_size;  // where the data file could be measured
  std::string words;                 // what the run would do, as the entry's line says it
};

// The undo list's side of a check: whether one was given, and its entry paired with the list's.
struct UndoSide {
  bool given = false;
  const std::optional<ListEntry>& entry;
};

// Tells what a run would do with the entry, taking the same steps in the same order as the run
// (the offset, the data file's presence, its size against the target's, its bytes) without
// writing anything: every file is opened for reading only. `target_size` is the target's real
// size. A data file that cannot be opened or read is a finding (Unreadable), not a failure; a
// failed read of the target raises IoFailure.
EntryFinding CheckEntry(const ListEntry& entry, BinaryFile& target, int64_t target_size,
                        const UndoSide& undo);

// The entry's line: "line N: offset X, "NAME"[, D bytes]: WORDS", the offset as the run reads it
// or, where it reads none, the offset line quoted.
std::string EntryLine(const ListEntry& entry, const EntryFinding& finding);

}  // namespace tarnwick::companions
