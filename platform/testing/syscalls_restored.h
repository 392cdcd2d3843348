#pragma once

#include "platform/syscalls_posix.h"

namespace tarnwick::platform_testing {

// Saves the POSIX call table when made and puts it back when destroyed, whatever a test changed
// in it between: the one way a test replaces entries of the table.
class SyscallsRestored {
 public:
  SyscallsRestored() : saved_(platform::Syscalls()) {}
  ~SyscallsRestored() { platform::Syscalls() = saved_; }
  SyscallsRestored(const SyscallsRestored&) = delete;
  SyscallsRestored& operator=(const SyscallsRestored&) = delete;

 private:
  platform::SyscallTable saved_;
};

}  // namespace tarnwick::platform_testing
