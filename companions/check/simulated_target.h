#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>

#include "companions/common/byte_comparison.h"
#include "engine/binary_file.h"

namespace tarnwick::companions {

// The target as a forward run would have left it after the entries so far, without writing it:
// its own bytes, except the ranges that entries wrote, each of which records the data file its
// bytes come from, never the bytes. Memory grows with the ranges written, not with their sizes.
class SimulatedTarget {
 public:
  explicit SimulatedTarget(BinaryFile& target) : target_(target) {}

  // For each candidate, whether the n bytes at `offset`, as the run would find them now, equal
  // the candidate's first n bytes. Where no entry has written, only the target is read.
  // `untouched` tells whether that was so. A read that falls short raises IoFailure.
  StretchMatch Match(int64_t offset, std::span<BinaryFile* const> candidates, int64_t n,
                     bool& untouched);

  // Records that the run writes the first n bytes of the named data file at `offset`, over
  // whatever earlier entries wrote there. `changes_target` where those bytes are known to differ
  // from the target's own; otherwise that is found out at the end, if it matters.
  void RecordWrite(int64_t offset, int64_t n, const std::string& data_file_name,
                   bool changes_target);

  // Whether the target would end with other bytes than it has now. A read that falls short, or a
  // data file that cannot be opened again, raises IoFailure.
  bool EndsChanged();

 private:
  struct Written {
    int64_t end = 0;
    std::string source;  // the data file whose bytes these are
    int64_t source_offset = 0;
    bool changes_target = false;
  };

  // Compares n bytes from `offset` (in the target as the run left it) with the candidates from
  // `candidate_offset`, clearing `equal` for each that differs.
  void MatchPiece(const Written* written, int64_t written_start, int64_t offset, int64_t n,
                  std::span<BinaryFile* const> candidates, int64_t candidate_offset,
                  StretchMatch& equal);

  BinaryFile& target_;
  std::map<int64_t, Written> written_;  // by the range's start; ranges never overlap
};

}  // namespace tarnwick::companions
