/*
 * Keeps the one pending I/O code that text-channel operations store and CheckIo raises, and spells
 * the message for a code.
 */
#include "base/failure.h"

#include "platform/platform.h"

namespace tarnwick {
namespace {

int32_t g_pending_io_code = 0;

}  // namespace

// Because the function is noinline, the return address points into the function that called
// CallerLocation.
const void* CallerLocation() { return TARNWICK_RETURN_ADDRESS(); }

IoFailure::IoFailure(int32_t code, const void* location)
    : Failure("IoFailure", IoFailureMessage(code), location), code_(code) {}

std::string IoFailureMessage(int32_t code) {
  // The channels' own codes 104 and 105 have no system meaning, so they are spelled by number, as
  // any code of meaning Other is: "I/O error 105".
  if (code == kInputChannelNotOpen || code == kOutputChannelNotOpen) {
    return "I/O error " + std::to_string(code);
  }
  switch (platform::MeaningOf(code)) {
    case platform::ErrorMeaning::FileNotFound:
      return "File not found";
    case platform::ErrorMeaning::InvalidFilename:
      return "Invalid filename";
    case platform::ErrorMeaning::TooManyOpenFiles:
      return "Too many open files";
    case platform::ErrorMeaning::AccessDenied:
      return "File access denied";
    case platform::ErrorMeaning::ReadBeyondEnd:
      return "Read beyond end of file";
    case platform::ErrorMeaning::DiskFull:
      return "Disk full";
    case platform::ErrorMeaning::InvalidNumericInput:
      return "Invalid numeric input";
    case platform::ErrorMeaning::Other:
      break;
  }
  return "I/O error " + std::to_string(code);
}

void StorePendingIoCode(int32_t code) { g_pending_io_code = code; }

int32_t PendingIoCode() { return g_pending_io_code; }

int32_t TakePendingIoCode() {
  const int32_t code = g_pending_io_code;
  g_pending_io_code = 0;
  return code;
}

void CheckIo() {
  if (g_pending_io_code == 0) return;
  // The code is taken before the throw, so it is no longer pending when a handler runs, and a
  // later CheckIo does not raise it again.
  throw IoFailure(TakePendingIoCode(), TARNWICK_RETURN_ADDRESS());
}

}  // namespace tarnwick
