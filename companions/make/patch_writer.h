#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "companions/common/patch_set_names.h"
#include "companions/make/difference_scan.h"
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

// Writes a patch set: the list and its data files and, where asked, the undo list and its data
// files, entry by entry as the ranges are found. Writes where it is told (a staging folder):
// removing a set that is not finished is the staging folder's business.
class PatchSetWriter {
 public:
  // Creates the folders and the lists, each list holding the size line. Raises a NamedFailure
  // about the name that cannot be created.
  PatchSetWriter(const PatchSetNames& names, int64_t size, bool with_undo);
  PatchSetWriter(const PatchSetWriter&) = delete;
  PatchSetWriter& operator=(const PatchSetWriter&) = delete;

  // The next entry: the modified file's bytes of the range into a new data file, the original
  // file's into a new undo data file, and the offset and the name into each list.
  void AddEntry(const ByteRange& range, BinaryFile& original, const std::string& original_name,
                BinaryFile& modified, const std::string& modified_name);

  // Writes out and closes the lists.
  void Finish();

  int64_t EntryCount() const { return entries_; }
  int64_t DataBytes() const { return data_bytes_; }

 private:
  const PatchSetNames& names_;
  bool with_undo_;
  std::optional<ListText> list_;
  std::optional<ListText> undo_list_;
  int64_t entries_ = 0;
  int64_t data_bytes_ = 0;
};

}  // namespace tarnwick::companions
