/*
 * Compares one stretch of a file with up to kMostCandidates others in bounded chunks, reading a
 * candidate only while it still matches.
 */
#include "companions/common/byte_comparison.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace tarnwick::companions {
namespace {

constexpr int64_t kCompareChunk = 256 * 1024;

}  // namespace

StretchMatch MatchStretch(BinaryFile& source, int64_t offset,
                          std::span<BinaryFile* const> candidates, int64_t n,
                          int64_t candidate_offset) {
  StretchMatch equal{};
  const size_t count = std::min(candidates.size(), kMostCandidates);
  for (size_t i = 0; i < count; ++i) equal[i] = true;
  // At least 1 so that the buffers are never empty; with an n of 0 the loop never runs and every
  // candidate counts as equal.
  const auto chunk = static_cast<size_t>(std::clamp<int64_t>(n, 1, kCompareChunk));
  const std::unique_ptr<char[]> source_bytes(new char[chunk]);
  const std::unique_ptr<char[]> candidate_bytes(new char[chunk]);
  source.SeekFromStart(offset);
  for (BinaryFile* candidate : candidates) candidate->SeekFromStart(candidate_offset);

  size_t left = count;
  for (int64_t done = 0; done < n && left > 0;) {
    const auto step = static_cast<size_t>(std::min<int64_t>(n - done, kCompareChunk));
    source.Read(source_bytes.get(), step);
    for (size_t i = 0; i < count; ++i) {
      if (!equal[i]) continue;
      // A candidate that already differed is not read again, so its position stays where it
      // stopped.
      candidates[i]->Read(candidate_bytes.get(), step);
      if (std::memcmp(source_bytes.get(), candidate_bytes.get(), step) != 0) {
        equal[i] = false;
        --left;
      }
    }
    done += static_cast<int64_t>(step);
  }
  return equal;
}

}  // namespace tarnwick::companions
