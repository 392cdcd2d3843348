// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include <algorithm>
#include <new>

#include "platform/platform.h"

// SHA-256 from the system's BCrypt (bcrypt.dll, part of every Windows since Vista, so the program
// still needs no DLL that Windows does not bring).
namespace tarnwick::platform {
namespace {

// BCrypt answers with NTSTATUS codes; the layer's errors are Win32 error numbers, which
// SystemErrorText can put in words. The few a hash can meet are translated here.
int ErrorOf(NTSTATUS status) {
  switch (static_cast<uint32_t>(status)) {
    case 0xC0000017:  // STATUS_NO_MEMORY
      return ERROR_NOT_ENOUGH_MEMORY;
    case 0xC0000008:  // STATUS_INVALID_HANDLE
      return ERROR_INVALID_HANDLE;
    case 0xC000000D:  // STATUS_INVALID_PARAMETER
      return ERROR_INVALID_PARAMETER;
    case 0xC0000225:  // STATUS_NOT_FOUND: no provider of the algorithm
      return ERROR_NOT_FOUND;
    default:
      return ERROR_GEN_FAILURE;
  }
}

bool Succeeded(NTSTATUS status) { return status >= 0; }

// The algorithm's provider, opened at the first hash and kept for the life of the process:
// opening it costs far more than a hash of a small file.
struct Provider {
  BCRYPT_ALG_HANDLE handle = nullptr;
  int error = 0;
};

const Provider& Sha256Provider() {
  static const Provider provider = [] {
    Provider opened;
    const NTSTATUS status =
        BCryptOpenAlgorithmProvider(&opened.handle, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
    if (!Succeeded(status)) opened.error = ErrorOf(status);
    return opened;
  }();
  return provider;
}

struct State {
  BCRYPT_HASH_HANDLE hash = nullptr;
};

static_assert(sizeof(State) <= 128 && alignof(State) <= 8,
              "the hash's handle must fit the hasher's storage");

State& StateIn(unsigned char* storage) { return *std::launder(reinterpret_cast<State*>(storage)); }

// BCryptHashData takes at most a ULONG's count of bytes a call.
constexpr size_t kLargestStep = size_t{1} << 30;

}  // namespace

Sha256::Sha256() { Start(); }

Sha256::~Sha256() {
  State& state = StateIn(state_);
  if (state.hash != nullptr) BCryptDestroyHash(state.hash);
}

void Sha256::Start() {
  State& state = *new (state_) State;
  error_ = Sha256Provider().error;
  if (error_ != 0) return;
  // No object buffer of our own: the provider allocates the hash's state itself.
  const NTSTATUS status =
      BCryptCreateHash(Sha256Provider().handle, &state.hash, nullptr, 0, nullptr, 0, 0);
  if (!Succeeded(status)) {
    state.hash = nullptr;
    error_ = ErrorOf(status);
  }
}

void Sha256::Add(const char* bytes, size_t n) {
  State& state = StateIn(state_);
  while (error_ == 0 && n > 0) {
    const size_t step = std::min(n, kLargestStep);
    // BCryptHashData does not change the input; its parameter is merely not declared const.
    const NTSTATUS status =
        BCryptHashData(state.hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes)),
                       static_cast<ULONG>(step), 0);
    if (!Succeeded(status)) error_ = ErrorOf(status);
    bytes += step;
    n -= step;
  }
}

int Sha256::Finish(Sha256Digest& digest) {
  State& state = StateIn(state_);
  digest.fill(0);
  int error = error_;
  if (error == 0) {
    const NTSTATUS status =
        BCryptFinishHash(state.hash, digest.data(), static_cast<ULONG>(digest.size()), 0);
    if (!Succeeded(status)) {
      error = ErrorOf(status);
      digest.fill(0);
    }
  }
  if (state.hash != nullptr) BCryptDestroyHash(state.hash);
  Start();
  return error;
}

}  // namespace tarnwick::platform
