#include "companions/make/entry_bound.h"

namespace tarnwick::companions {

void EntryBound::Add(const ByteRange& range) {
  if (ranges_ > 0) {
    widest_gaps_.push(range.offset - last_end_);
    if (static_cast<int64_t>(widest_gaps_.size()) > most_entries_) widest_gaps_.pop();
  }
  ++ranges_;
  last_end_ = range.end();
}

}  // namespace tarnwick::companions
