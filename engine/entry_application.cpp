/*
 * Carries out one entry of a list: PlanEntry decides what it needs, ApplyEntry acts on that plan
 * and writes its line, and EntryLineOf builds a line from a plan without touching a file. Forward
 * copies the data file into the target; Reverse copies the target's bytes back into the data file,
 * stores them with Sync, and creates a missing data file. ApplyEntry only ever sets
 * any_entry_failed, so one flag can pass through a whole list.
 */
#include "engine/entry_application.h"

#include "base/console.h"

namespace tarnwick {
namespace {

DataFileHold HoldFor(PatchMode mode) {
  // Reverse writes into the data file, so it holds it for writing too.
  return mode == PatchMode::Forward ? DataFileHold::ExclusiveForReading
                                    : DataFileHold::ExclusiveForReadingAndWriting;
}

// Reverse makes an absent data file, empty, so that a later run can fill it; the line comes
// first, so that a creation that fails still shows which name it was.
void CreateAbsentDataFile(const std::string& name) {
  WriteMessage(NewDataFileLine(name));
  BinaryFile::CreateEmpty(name).Close();
}

// Reverse: the data file's new bytes are stored before the line that says they are.
void CopyEntryBytes(BinaryFile& data_file, BinaryFile& target, PatchMode mode, int64_t n) {
  if (mode == PatchMode::Forward) {
    CopyBytes(data_file, target, n);
  } else {
    // Reverse reads from the target at the offset and writes into the data file.
    CopyBytes(target, data_file, n);
    data_file.Sync();
  }
}

}  // namespace

std::string NewDataFileLine(const std::string& data_file_name) {
  return "WARNING: new data file created (" + data_file_name + ")";
}

std::string EntryDoneLine(int64_t offset, int64_t data_size) {
  // EntryDoneLine(512, 0) gives SKIP: offset 512; bytes: 0.
  if (data_size == 0) return "SKIP: offset " + std::to_string(offset) + "; bytes: 0";
  return "OK: Patched at offset " + std::to_string(offset) +
         "; bytes: " + std::to_string(data_size);
}

std::string EntryLineOf(const EntryPlan& plan, PatchMode mode, const std::string& data_file_name) {
  switch (plan.action) {
    case EntryAction::Skip:
      return "";
    case EntryAction::DataFileMissing:
      return mode == PatchMode::Reverse ? NewDataFileLine(data_file_name)
                                        : std::string(kDataFileMissingLine);
    case EntryAction::PastTheEnd:
      return std::string(kOffsetTooBigLine);
    case EntryAction::Empty:
    case EntryAction::Copy:
      break;
  }
  return EntryDoneLine(plan.offset, plan.data_size);
}

void ApplyEntry(int64_t offset, const std::string& data_file_name, PatchMode mode,
                BinaryFile& target, bool& any_entry_failed) {
  // The target's length was measured at its open, so every entry is planned against the same
  // length.
  EntryPlan plan = PlanEntry(offset, data_file_name, HoldFor(mode), target.Size());
  switch (plan.action) {
    case EntryAction::Skip:
      return;
    case EntryAction::DataFileMissing:
      if (mode == PatchMode::Reverse) {
        CreateAbsentDataFile(data_file_name);
      } else {
        WriteMessage(kDataFileMissingLine);
        any_entry_failed = true;
      }
      // These cases return before the Close at the end, which uses plan.data_file.
      return;
    case EntryAction::PastTheEnd:
      WriteMessage(kOffsetTooBigLine);
      any_entry_failed = true;
      // PastTheEnd still reaches the Close below, though nothing is copied.
      break;
    case EntryAction::Empty:
      WriteMessage(EntryDoneLine(offset, 0));
      break;
    case EntryAction::Copy:
      // Only the program's own position moves; the file is untouched until CopyBytes.
      target.SeekFromStart(offset);
      CopyEntryBytes(*plan.data_file, target, mode, plan.data_size);
      WriteMessage(EntryDoneLine(offset, plan.data_size));
      break;
  }
  plan.data_file->Close();
}

}  // namespace tarnwick
