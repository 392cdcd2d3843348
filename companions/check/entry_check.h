#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "companions/check/entry_verdict.h"
#include "companions/check/read_digests.h"
#include "companions/check/simulated_target.h"
#include "patchlist/list_walk.h"
#include "platform/platform.h"

namespace tarnwick::companions {

// What the check found for one entry.
struct EntryFinding {
  Verdict verdict = Verdict::NotANumber;
  bool paired = false;               // the undo list's entry paired with it
  std::optional<int64_t> offset;     // the offset as the run reads it, where it reads one
  std::optional<int64_t> data_size;  // where the data file could be measured
  std::string words;                 // what the run would do, as the entry's line says it
};

// The undo list's side of a check: whether one was given, and its entry at this place, none once
// the undo list has ended.
struct UndoSide {
  bool given = false;
  const std::optional<ListEntry>& entry;
};

// The files that a run holds while it walks the entries (the target for exclusive use, the list
// shared): a data file that is one of them, under whatever name, is one the run cannot open.
struct RunHolds {
  platform::FileIdentity target;
  platform::FileIdentity list;
};

// Tells what a forward run would do with the entry when it reaches it: the run's own plan of the
// entry (PlanEntry, with the data file held shared), then, for a copy, the bytes that the target
// would hold by then against the data file's and the undo data file's; the copy is recorded in
// `target`. Opens files for reading only. A file that cannot be opened or read is a finding
// (Unreadable), not a failure: the run would end there. Each data file that it opens and that
// `digests` still wants has its digest taken from the same open, the bytes that the comparison
// read included, and kept there.
EntryFinding CheckEntry(const ListEntry& entry, SimulatedTarget& target, int64_t target_size,
                        const UndoSide& undo, const RunHolds& holds = {},
                        ReadDigests* digests = nullptr);

// The entry's line: "line N: offset X, "NAME"[, D bytes]: WORDS", the offset as the run reads it
// or, where it reads none, the offset line quoted.
std::string EntryLine(const ListEntry& entry, const EntryFinding& finding);

}  // namespace tarnwick::companions
