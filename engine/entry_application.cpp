#include "engine/entry_application.h"

#include <optional>

#include "base/console.h"

namespace tarnwick {
namespace {

// Reverse makes an absent data file, empty, so that a later run can fill it; the line comes
// first, so that a creation that fails still shows which name it was.
void CreateAbsentDataFile(const std::string& name) {
  WriteMessage("WARNING: new data file created (" + name + ")");
  BinaryFile::CreateEmpty(name).Close();
}

// Opened only if present: the open answers the existence test, as the lookup would.
std::optional<BinaryFile> OpenDataFileIfPresent(const std::string& name, PatchMode mode) {
  return BinaryFile::OpenIfPresent(name, mode == PatchMode::Forward
                                             ? BinaryFile::Access::Read
                                             : BinaryFile::Access::ReadWrite);
}

// Reverse: the data file's new bytes are stored before the line that says they are.
void CopyEntryBytes(BinaryFile& data_file, BinaryFile& target, PatchMode mode, int64_t n) {
  if (mode == PatchMode::Forward) {
    CopyBytes(data_file, target, n);
  } else {
    CopyBytes(target, data_file, n);
    data_file.Sync();
  }
}

}  // namespace

void ApplyEntry(int64_t offset, const std::string& data_file_name, PatchMode mode,
                BinaryFile& target, bool& any_entry_failed) {
  if (offset < 0) return;
  std::optional<BinaryFile> data_file = OpenDataFileIfPresent(data_file_name, mode);
  if (!data_file) {
    if (mode == PatchMode::Reverse) {
      CreateAbsentDataFile(data_file_name);
    } else {
      WriteMessage("ERROR: a data file does not exist!");
      any_entry_failed = true;
    }
    return;
  }
  target.SeekFromStart(offset);
  const int64_t data_size = data_file->Size();
  const int64_t target_size = target.Size();
  // Both sizes are non-negative, so the difference cannot wrap where offset + data_size could.
  if (offset > target_size - data_size) {
    WriteMessage("ERROR: an offset too big!");
    any_entry_failed = true;
  } else if (data_size == 0) {
    WriteMessage("SKIP: offset " + std::to_string(offset) + "; bytes: 0");
  } else {
    CopyEntryBytes(*data_file, target, mode, data_size);
    WriteMessage("OK: Patched at offset " + std::to_string(offset) +
                 "; bytes: " + std::to_string(data_size));
  }
  data_file->Close();
}

}  // namespace tarnwick
