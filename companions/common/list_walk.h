#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "patchlist/patch_list_reader.h"

namespace tarnwick::companions {

// One entry of a patch list, as the run pairs its lines.
struct ListEntry {
  int64_t line = 0;  // the offset line's number, from 1 for the size line; the name is on the next
  std::string offset_text;
  std::optional<int64_t> offset;  // none where the run finds no number and skips the entry
  std::string name;               // exactly as read, empty included
};

// Reads a patch list the way the run does, through the same reader and number syntax: the size
// line, then, while the list is not at its end, an offset line and a name line, the name empty
// where the list ends after the offset. Every failed read raises IoFailure.
class PatchListWalk {
 public:
  // Opens the list (shared with other readers) and reads its size line.
  explicit PatchListWalk(const std::string& list);

  const std::string& SizeLine() const { return size_line_; }
  // The declared size; none where the run would end with "TXT file open error!".
  const std::optional<int64_t>& DeclaredSize() const { return declared_size_; }

  // The next entry; none once the list is at its end.
  std::optional<ListEntry> Next();

  void Close() { reader_->CloseList(); }

 private:
  // Held apart, so that a walk can move (the reader itself cannot).
  std::unique_ptr<PatchListReader> reader_ = std::make_unique<PatchListReader>();
  std::string size_line_;
  std::optional<int64_t> declared_size_;
  int64_t next_line_ = 2;
};

}  // namespace tarnwick::companions
