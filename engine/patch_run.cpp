#include "engine/patch_run.h"

#include <cstdint>
#include <optional>

#include "base/console.h"
#include "engine/binary_file.h"
#include "engine/entry_application.h"
#include "patchlist/int64_field.h"
#include "patchlist/list_walk.h"

namespace tarnwick {
namespace {

BinaryFile OpenTarget(const std::string& name, PatchMode mode) {
  return mode == PatchMode::Forward ? BinaryFile::OpenForReadingAndWriting(name)
                                    : BinaryFile::OpenForReading(name);
}

// Guard D: any failure of an entry's work ends the run on the spot with its one line. It also
// covers storing the target after the last entry: a summary must not claim bytes that the device
// did not take.
template <typename EntryWork>
bool SucceedsUnderEntryGuard(EntryWork work) {
  try {
    work();
    return true;
  } catch (...) {
    WriteMessage(kFatalErrorLine);
    return false;
  }
}

// Applies one entry and tells whether it moved bytes into the target. The target is put first at
// the entry's offset, where the entry itself puts it before a copy; from there its position moves
// only as bytes move, so it has moved exactly when the entry wrote. (An entry with a negative
// offset touches nothing.)
bool ApplyEntryAndTellIfItWroteTarget(int64_t offset, const std::string& data_file_name,
                                      PatchMode mode, BinaryFile& target, bool& any_entry_failed) {
  if (offset >= 0) target.SeekFromStart(offset);
  ApplyEntry(offset, data_file_name, mode, target, any_entry_failed);
  return mode == PatchMode::Forward && offset >= 0 && target.Position() != offset;
}

}  // namespace

void RunPatch(const std::string& target_name, const std::string& list_name, PatchMode mode) {
  PatchListWalk list;
  int64_t declared_size = 0;
  try {  // Guard A
    list.Open(list_name);
    declared_size = ParseInt64Field(list.SizeLine());
  } catch (...) {
    WriteMessage(kListOpenErrorLine);
    return;
  }

  std::optional<BinaryFile> target;
  try {  // Guard B
    target = OpenTarget(target_name, mode);
    if (target->Size() != declared_size) {
      WriteMessage(kSizeMismatchLine);
      return;
    }
  } catch (...) {
    WriteMessage(kTargetOpenErrorLine);
    target.reset();
    return;
  }

  bool any_entry_failed = false;
  bool target_written = false;
  while (const std::optional<ListEntry> entry = list.Next()) {
    // Guard C: an offset line that is no number makes an entry that is skipped without a word.
    const int64_t offset = ParseOffsetOrSkip(entry->offset_line);
    if (!SucceedsUnderEntryGuard([&] {
          if (ApplyEntryAndTellIfItWroteTarget(offset, entry->data_file_name, mode, *target,
                                               any_entry_failed)) {
            target_written = true;
          }
        })) {
      return;
    }
  }
  // The sync stores written bytes: a run that wrote none has nothing to wait for.
  if (target_written && !SucceedsUnderEntryGuard([&] { target->Sync(); })) return;
  WriteMessage(any_entry_failed ? kWrongPatchLine : kSuccessLine);
  list.Close();
}

}  // namespace tarnwick
