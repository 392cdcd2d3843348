// SHA-256 behind the platform seam, against published digests: the same rows for every system's
// library (nettle on POSIX, BCrypt on Windows under Wine).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/distinct_bytes.h"

namespace tarnwick {
namespace {

using platform::HexSpelling;
using platform::Sha256;
using platform::Sha256Digest;

std::string HexOf(Sha256& hasher) {
  Sha256Digest digest{};
  EXPECT_EQ(hasher.Finish(digest), 0);
  return HexSpelling(digest);
}

std::string HexOf(const std::string& bytes) {
  Sha256 hasher;
  hasher.Add(bytes.data(), bytes.size());
  return HexOf(hasher);
}

struct KnownDigest {
  const char* what;
  std::string input;
  const char* hex;
};

// FIPS 180-2, appendix B, and the empty input. The two-block message is 448 bits long, so that its
// length no longer fits the first block's padding.
TEST(Sha256, GivesThePublishedDigests) {
  const KnownDigest rows[] = {
      {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"448 bits, two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"a million a", std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const KnownDigest& row : rows) {
    EXPECT_EQ(HexOf(row.input), row.hex) << row.what;
  }
}

// Pieces of every size around the 64-byte block, and pieces that straddle blocks unevenly, give
// the digest of the whole.
TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
  const std::string bytes = test_support::DistinctBytes(1000, 7);
  const std::string whole = HexOf(bytes);
  for (const size_t piece : {size_t{1}, size_t{3}, size_t{55}, size_t{56}, size_t{63}, size_t{64},
                             size_t{65}, size_t{127}, size_t{999}, size_t{1000}}) {
    Sha256 hasher;
    for (size_t at = 0; at < bytes.size(); at += piece) {
      hasher.Add(bytes.data() + at, std::min(piece, bytes.size() - at));
    }
    EXPECT_EQ(HexOf(hasher), whole) << "pieces of " << piece;
  }

  Sha256 uneven;
  size_t at = 0;
  for (size_t piece = 1; at < bytes.size(); piece = piece * 3 % 71 + 1) {
    const size_t n = std::min(piece, bytes.size() - at);
    uneven.Add(bytes.data() + at, n);
    uneven.Add(bytes.data() + at + n, 0);  // an empty piece adds nothing
    at += n;
  }
  EXPECT_EQ(HexOf(uneven), whole);
}

TEST(Sha256, StartsAgainAfterFinishing) {
  Sha256 hasher;
  hasher.Add("abc", 3);
  EXPECT_EQ(HexOf(hasher), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(HexOf(hasher), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  hasher.Add("abc", 3);
  EXPECT_EQ(HexOf(hasher), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Sha256, HexSpellingIsLowerCaseByteByByte) {
  Sha256Digest digest{};
  for (size_t i = 0; i < digest.size(); ++i) digest[i] = static_cast<uint8_t>(i * 8 + 7);
  EXPECT_EQ(HexSpelling(digest),
            "070f171f272f373f474f575f676f777f878f979fa7afb7bfc7cfd7dfe7eff7ff");
}

// One GiB, past 2^32 bits, fed in 1 MiB pieces: block k of the stream is a 1 MiB pattern turned
// by k * 4099 bytes. The digest is sha256sum's over the same stream. Seconds of work, so it runs
// only when TARNWICK_HASH_GIB is set (tests/run-all and tests/windows-run set it).
TEST(Sha256, OneGibibyteGivesTheDigestThatSha256sumGives) {
  if (std::getenv("TARNWICK_HASH_GIB") == nullptr) GTEST_SKIP() << "TARNWICK_HASH_GIB not set";
  constexpr size_t kMib = size_t{1} << 20;
  std::string pattern(kMib, '\0');
  for (size_t j = 0; j < kMib; ++j) pattern[j] = static_cast<char>(((j * 131) ^ (j >> 8)) & 0xff);
  const std::string twice = pattern + pattern;
  Sha256 hasher;
  for (size_t k = 0; k < 1024; ++k) hasher.Add(twice.data() + k * 4099 % kMib, kMib);
  EXPECT_EQ(HexOf(hasher), "e2ba38533f0e4acae2ef74453e7f77ee0541811040987c7e354b4e4c1f253ac0");
}

}  // namespace
}  // namespace tarnwick
