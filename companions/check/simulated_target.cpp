/*
 * Answers what the target's bytes would be after the entries so far, without writing it. It holds
 * a map of non-overlapping written ranges over the real target, each naming a data file and an
 * offset into it. Match cuts a queried stretch into pieces: the gaps are read from the target, and
 * the written pieces from their data file, opened again. MatchPiece compares only the candidates
 * still equal. RecordWrite carves up the ranges that a new write overlaps. EndsChanged answers
 * from the flags or, failing them, by comparing each range with the target.
 */
#include "companions/check/simulated_target.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace tarnwick::companions {

void SimulatedTarget::MatchPiece(const Written* written, int64_t written_start, int64_t offset,
                                 int64_t n, std::span<BinaryFile* const> candidates,
                                 int64_t candidate_offset, StretchMatch& equal) {
  std::array<BinaryFile*, kMostCandidates> open{};
  std::array<size_t, kMostCandidates> index{};
  size_t count = 0;
  // Gathers the candidates still equal; index maps each back to its slot in `equal`.
  for (size_t i = 0; i < candidates.size() && i < kMostCandidates; ++i) {
    if (!equal[i]) continue;
    open[count] = candidates[i];
    index[count++] = i;
  }
  if (count == 0) return;
  StretchMatch piece;
  if (written == nullptr) {
    piece = MatchStretch(target_, offset, std::span(open).first(count), n, candidate_offset);
  } else {
    BinaryFile source = BinaryFile::OpenSharedForReading(written->source);
    // The offset into the data file: a range from 100 with source_offset 0, read from 130, starts
    // at its byte 30.
    piece = MatchStretch(source, written->source_offset + (offset - written_start),
                         std::span(open).first(count), n, candidate_offset);
    source.Close();
  }
  for (size_t k = 0; k < count; ++k) equal[index[k]] = piece[k];
}

StretchMatch SimulatedTarget::Match(int64_t offset, std::span<BinaryFile* const> candidates,
                                    int64_t n, bool& untouched) {
  StretchMatch equal{};
  for (size_t i = 0; i < candidates.size() && i < kMostCandidates; ++i) equal[i] = true;
  const int64_t end = offset + n;
  auto it = written_.upper_bound(offset);
  // The first range starting after offset, or the one before it when that reaches past offset.
  // With ranges 0..50 and 100..200, offset 120 gives 100..200, and offset 60 also gives 100..200,
  // since 0..50 ends before it.
  if (it != written_.begin() && std::prev(it)->second.end > offset) --it;
  untouched = it == written_.end() || it->first >= end;
  if (untouched) {
    MatchPiece(nullptr, 0, offset, n, candidates, 0, equal);
    return equal;
  }
  // Piece by piece: the target's own bytes between the written ranges, the data files' in them.
  for (int64_t at = offset; at < end;) {
    if (it == written_.end() || it->first >= end) {
      // A candidate_offset of at - offset keeps the candidates aligned with the piece's place in
      // the stretch.
      MatchPiece(nullptr, 0, at, end - at, candidates, at - offset, equal);
      break;
    }
    if (it->first > at) {
      MatchPiece(nullptr, 0, at, it->first - at, candidates, at - offset, equal);
      at = it->first;
    }
    const int64_t piece_end = std::min(it->second.end, end);
    // A range that began before offset is entered partway; MatchPiece offsets into its data file
    // by at minus the range's start.
    MatchPiece(&it->second, it->first, at, piece_end - at, candidates, at - offset, equal);
    at = piece_end;
    ++it;
  }
  return equal;
}

void SimulatedTarget::RecordWrite(int64_t offset, int64_t n, const std::string& data_file_name,
                                  bool changes_target) {
  const int64_t end = offset + n;
  auto it = written_.upper_bound(offset);
  if (it != written_.begin() && std::prev(it)->second.end > offset) --it;
  // Ranges that the write covers go; the parts of them outside it stay, as pieces whose bytes
  // are no longer known to differ from the target's.
  while (it != written_.end() && it->first < end) {
    const int64_t start = it->first;
    Written old = std::move(it->second);
    it = written_.erase(it);
    if (start < offset) {
      written_.emplace_hint(it, start, Written{offset, old.source, old.source_offset, false});
    }
    // A range 100..200 from source offset 0, under a write of 120..150, leaves 100..120 from 0 and
    // 150..200 from 50.
    if (old.end > end) {
      written_.emplace_hint(
          it, end,
          Written{old.end, std::move(old.source), old.source_offset + (end - start), false});
    }
  }
  // The hint is the first range after the write, which is where the new one sorts.
  written_.emplace_hint(it, offset, Written{end, data_file_name, 0, changes_target});
}

bool SimulatedTarget::EndsChanged() {
  // A range known to change the target answers without any read.
  for (const auto& [start, written] : written_) {
    if (written.changes_target) return true;
  }
  // Otherwise each range is compared with the target's own bytes at its place, which were never
  // written.
  for (const auto& [start, written] : written_) {
    BinaryFile source = BinaryFile::OpenSharedForReading(written.source);
    BinaryFile* const candidate[] = {&source};
    const bool same =
        MatchStretch(target_, start, candidate, written.end - start, written.source_offset)[0];
    source.Close();
    if (!same) return true;
  }
  return false;
}

}  // namespace tarnwick::companions
