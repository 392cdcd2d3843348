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

bool EntryBound::LikelyExceeded(int64_t done, int64_t size) const {
  if (Exceeded()) return true;
  if (done < size / 64 || done <= 0) return false;
  // In floating point: ranges times size may pass the 64-bit range.
  return static_cast<double>(ranges_) * static_cast<double>(size) / static_cast<double>(done) >
         static_cast<double>(most_entries_);
}

}  // namespace tarnwick::companions
