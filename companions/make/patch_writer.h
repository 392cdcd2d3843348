#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "companions/make/difference_scan.h"
#include "companions/common/patch_set_names.h"
#include "engine/binary_file.h"

namespace tarnwick::companions {

// Lines of a list, each ended with CR LF, gathered in a buffer of bounded size and written at the
// end of the file as it fills.
class ListText {
 public:
  explicit ListText(BinaryFile file) : file_(std::move(file)) {}
  void Line(std::string_view text);
  // Writes what the buffer holds and closes the file.
  void Close();

 private:
  void WriteOut();

  BinaryFile file_;
  std::string buffer_;
};

// Writes a patch set: the list and its data files, the undo list and its data files, entry by
// entry as the ranges are found.
//
// A set that is not kept is removed: the destructor takes away every file and folder that the
// writer created (and nothing else), so that a failure at any step, the final check included,
// leaves no half-written set behind. Nothing is written under temporary names: the names are
// the set's own from the start, and the set is complete only once Keep is called.
class PatchSetWriter {
 public:
  // Creates both folders and both lists, each list holding the size line. Raises a NamedFailure
  // about the name that cannot be created.
  PatchSetWriter(const PatchSetNames& names, int64_t size);
  PatchSetWriter(const PatchSetWriter&) = delete;
  PatchSetWriter& operator=(const PatchSetWriter&) = delete;
  ~PatchSetWriter();

  // The next entry: the modified file's bytes of the range into a new data file, the original
  // file's into a new undo data file, and the offset and the name into each list.
  void AddEntry(const ByteRange& range, BinaryFile& original, const std::string& original_name,
                BinaryFile& modified, const std::string& modified_name);

  // Writes out and closes both lists.
  void Finish();

  // The set is complete: the destructor leaves it.
  void Keep() { kept_ = true; }

  int64_t EntryCount() const { return entries_; }
  int64_t DataBytes() const { return data_bytes_; }

 private:
  void RemoveWhatWasCreated();

  const PatchSetNames& names_;
  bool kept_ = false;
  bool data_folder_created_ = false;
  bool undo_folder_created_ = false;
  std::optional<ListText> list_;
  std::optional<ListText> undo_list_;
  int64_t data_files_created_ = 0;
  int64_t undo_files_created_ = 0;
  int64_t entries_ = 0;
  int64_t data_bytes_ = 0;
};

}  // namespace tarnwick::companions
