/*
 * Reads a patch list through its reader: the size line first, then offset and name line pairs
 * until the reader reports its end, recording the line in which a Ctrl-Z first ended the list.
 */
#include "patchlist/list_walk.h"

namespace tarnwick {

PatchListWalk::PatchListWalk(PatchListReader& open_list) : own_reader_(), reader_(&open_list) {
  ReadSizeLine();
}

void PatchListWalk::Open(const std::string& name) {
  reader_->OpenList(name);
  ReadSizeLine();
}

void PatchListWalk::ReadSizeLine() {
  size_line_ = reader_->NextLine();
  NoteCtrlZ(1);
}

std::optional<ListEntry> PatchListWalk::Next() {
  const bool at_end = reader_->AtEnd();
  NoteCtrlZ(next_line_);
  if (at_end) return std::nullopt;
  ListEntry entry;
  entry.line = next_line_;
  entry.offset_line = reader_->NextLine();
  NoteCtrlZ(next_line_);
  entry.data_file_name = reader_->NextLine();
  // The name line follows its offset line, so for the first entry the offset line is 2, the name
  // line is 3, and next_line_ then becomes 4.
  NoteCtrlZ(next_line_ + 1);
  next_line_ += 2;
  return entry;
}

void PatchListWalk::NoteCtrlZ(int64_t line) {
  if (!ctrl_z_line_ && reader_->EndedAtCtrlZ()) ctrl_z_line_ = line;
}

}  // namespace tarnwick
