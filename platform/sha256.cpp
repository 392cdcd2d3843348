#include "platform/platform.h"

// What both systems' hashing shares: the digest's spelling.
namespace tarnwick::platform {

std::string HexSpelling(const Sha256Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * digest.size());
  for (const uint8_t byte : digest) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0x0f];
  }
  return hex;
}

}  // namespace tarnwick::platform
