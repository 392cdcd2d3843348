#include <nettle/sha2.h>

#include <new>

#include "platform/platform.h"

// SHA-256 from nettle, linked statically: its x86-64 build picks the processor's SHA instructions
// at run time where they exist, and the hash adds a few kilobytes to a program (libcrypto's adds
// hundreds).
namespace tarnwick::platform {
namespace {

static_assert(sizeof(sha256_ctx) <= 128 && alignof(sha256_ctx) <= 8,
              "nettle's state must fit the hasher's storage");

sha256_ctx& Context(unsigned char* state) {
  return *std::launder(reinterpret_cast<sha256_ctx*>(state));
}

}  // namespace

Sha256::Sha256() { Start(); }

Sha256::~Sha256() = default;

void Sha256::Start() {
  sha256_init(new (state_) sha256_ctx);
  error_ = 0;
}

void Sha256::Add(const char* bytes, size_t n) {
  sha256_update(&Context(state_), n, reinterpret_cast<const uint8_t*>(bytes));
}

int Sha256::Finish(Sha256Digest& digest) {
  // nettle's digest starts the context again from the empty input.
  sha256_digest(&Context(state_), digest.size(), digest.data());
  return 0;
}

}  // namespace tarnwick::platform
