#include "companions/common/list_walk.h"

#include "companions/common/offset_reading.h"

namespace tarnwick::companions {

PatchListWalk::PatchListWalk(const std::string& list) {
  reader_->OpenList(list);
  size_line_ = reader_->NextLine();
  declared_size_ = NumberOnLine(size_line_);
}

std::optional<ListEntry> PatchListWalk::Next() {
  if (reader_->AtEnd()) return std::nullopt;
  ListEntry entry;
  entry.line = next_line_;
  entry.offset_text = reader_->NextLine();
  entry.name = reader_->NextLine();
  entry.offset = NumberOnLine(entry.offset_text);
  next_line_ += 2;
  return entry;
}

}  // namespace tarnwick::companions
