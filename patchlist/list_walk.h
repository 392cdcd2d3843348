#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "patchlist/patch_list_reader.h"

namespace tarnwick {

// One entry of a patch list, as the run pairs its lines.
struct ListEntry {
  int64_t line = 0;            // the offset line's number, 1 being the size line; the name follows
  std::string offset_line;     // the text of the offset line
  std::string data_file_name;  // the next line, exactly as read, empty included
};

// The run's walk over a patch list: the size line, then, for as long as the list is not at its
// end, an offset line and a name line; at the end of the list the name line reads as empty. Each
// step is the reader's, so a failed read raises IoFailure right there.
class PatchListWalk {
 public:
  // A walk over a list of its own, which Open opens.
  PatchListWalk() = default;
  // A walk over a list already open in `open_list`, which must outlive it: reads its size line.
  explicit PatchListWalk(PatchListReader& open_list);

  // Opens the list for reading, shared with other readers, and reads its size line.
  void Open(const std::string& name);

  // Shows the tap every byte that the walk reads from the list (PatchListReader::TapReads); set
  // before Open.
  void TapReads(ReadTap* tap) { reader_->TapReads(tap); }

  const std::string& SizeLine() const { return size_line_; }

  // The next entry; none once the list is at its end.
  std::optional<ListEntry> Next();

  void Close() { reader_->CloseList(); }

  platform::FileIdentity Identity() const { return reader_->Identity(); }

  // The line in which a Ctrl-Z ended the list; none where it has not ended at one (yet).
  const std::optional<int64_t>& CtrlZLine() const { return ctrl_z_line_; }

  // Once the list has ended: the bytes after its Ctrl-Z, which no line shows; they are read to
  // the end of the file or pipe to be counted. A run never asks.
  int64_t CountBytesAfterCtrlZ() { return reader_->CountBytesAfterCtrlZ(); }

 private:
  // The reader's answer for the line being read: the first Ctrl-Z is the one that ends the list.
  void NoteCtrlZ(int64_t line);

  void ReadSizeLine();

  // Held apart, so that a walk can move (the reader itself cannot).
  std::unique_ptr<PatchListReader> own_reader_ = std::make_unique<PatchListReader>();
  PatchListReader* reader_ = own_reader_.get();
  std::string size_line_;
  int64_t next_line_ = 2;
  std::optional<int64_t> ctrl_z_line_;
};

}  // namespace tarnwick
