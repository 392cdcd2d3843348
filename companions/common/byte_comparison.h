#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/binary_file.h"

namespace tarnwick::companions {

// At most this many candidates are compared at once: a data file and its undo data file.
constexpr size_t kMostCandidates = 2;

// For each candidate, in order, whether it matched.
using StretchMatch = std::array<bool, kMostCandidates>;

// Compares n bytes of `source` from `offset` with n bytes of each candidate (at most
// kMostCandidates) from `candidate_offset`. For each candidate, whether all n are equal. Reads only
// those bytes, chunk by chunk through buffers of bounded size, stops reading a candidate at its
// first difference and stops altogether once no candidate is left; the files' positions are moved.
// A read that falls short raises IoFailure.
StretchMatch MatchStretch(BinaryFile& source, int64_t offset,
                          std::span<BinaryFile* const> candidates, int64_t n,
                          int64_t candidate_offset = 0);

}  // namespace tarnwick::companions
