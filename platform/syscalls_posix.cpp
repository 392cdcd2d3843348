/*
 * Builds the table that calls the system and the writable copy the layer calls through, which
 * tests overwrite.
 */
#include "platform/syscalls_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick::platform {
namespace {

int BlockDeviceSize(int fd, uint64_t* size) { return ::ioctl(fd, BLKGETSIZE64, size); }

// Unary plus turns each captureless lambda into the plain function pointer the field holds; the
// designated fields follow the list's order.
constexpr SyscallTable kRealSyscalls = {
#define TARNWICK_REAL_SYSCALL(name, Kind, Return, parameters, arguments, real, fd, failure) \
  .name = +[] parameters -> Return { return real arguments; },
    TARNWICK_POSIX_SYSCALLS(TARNWICK_REAL_SYSCALL)
#undef TARNWICK_REAL_SYSCALL
};

SyscallTable g_syscalls = kRealSyscalls;

}  // namespace

SyscallTable& Syscalls() { return g_syscalls; }
const SyscallTable& RealSyscalls() { return kRealSyscalls; }

}  // namespace tarnwick::platform
