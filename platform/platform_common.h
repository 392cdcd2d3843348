#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"

// What the POSIX and the win32 files share, written once. Included by the platform's
// implementation files only.
namespace tarnwick::platform {

// A name holding byte 0 cannot reach the file system whole: cut short at that byte it would
// designate another file. Such a name designates nothing.
inline bool NameFitsFileSystem(const std::string& name) {
  return name.find('\0') == std::string::npos;
}

// OpenExclusiveIfPresent's answer once its open has been tried: a failed open leaves the lookup to
// tell an absent name (or a directory) from a file that is present but cannot be opened (access
// refused, held by another), which is a failure of the open.
inline Opened AbsentUnlessPresent(Opened opened, const std::string& name) {
  if (opened.error != 0 && LookUpName(name) != NameKind::Other) {
    return {.file = File(), .error = 0, .absent = true};
  }
  return opened;
}

// Moves n bytes by steps, going on after partial transfers. A step is given the count done so far
// and moves some of the rest: Result{moved, 0}, or the error that stops the transfer. Value: the
// count moved in all.

// A read ends early at a step that moves nothing: the end of the data.
template <typename Step>
Result ReadContinuing(size_t n, Step step) {
  size_t done = 0;
  while (done < n) {
    const Result read = step(done);
    if (read.error != 0) return {static_cast<int64_t>(done), read.error};
    if (read.value == 0) break;
    done += static_cast<size_t>(read.value);
  }
  return {static_cast<int64_t>(done), 0};
}

// A write step that moves nothing without an error is a short write.
template <typename Step>
Result WriteContinuing(size_t n, Step step) {
  size_t done = 0;
  while (done < n) {
    const Result written = step(done);
    if (written.error != 0) return {static_cast<int64_t>(done), written.error};
    if (written.value == 0) return {static_cast<int64_t>(done), ShortWriteError()};
    done += static_cast<size_t>(written.value);
  }
  return {static_cast<int64_t>(done), 0};
}

}  // namespace tarnwick::platform
