#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/syscalls_posix.h"

namespace tarnwick::platform {
namespace {

int OpenFile(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int ControlFile(int fd, int command, int argument) { return ::fcntl(fd, command, argument); }
int BlockDeviceSize(int fd, uint64_t* size) { return ::ioctl(fd, BLKGETSIZE64, size); }
ssize_t CopyFileRange(int source, off_t* source_position, int destination,
                      off_t* destination_position, size_t n, unsigned flags) {
  return ::copy_file_range(source, source_position, destination, destination_position, n, flags);
}

int RenameAt2(int from_folder_fd, const char* from, int to_folder_fd, const char* to,
              unsigned flags) {
  return ::renameat2(from_folder_fd, from, to_folder_fd, to, flags);
}

constexpr SyscallTable kRealSyscalls = {
    .open = OpenFile,
    .close = ::close,
    .flock = ::flock,
    .fcntl = ControlFile,
    .fstat = ::fstat,
    .stat = ::stat,
    .faccessat = ::faccessat,
    .block_device_size = BlockDeviceSize,
    .read = ::read,
    .write = ::write,
    .pread = ::pread,
    .pwrite = ::pwrite,
    .readlink = ::readlink,
    .poll = ::poll,
    .copy_file_range = CopyFileRange,
    .fdatasync = ::fdatasync,
    .mkdir = ::mkdir,
    .unlinkat = ::unlinkat,
    .lstat = ::lstat,
    .renameat2 = RenameAt2,
    .rename = ::rename,
    .fsync = ::fsync,
    .syncfs = ::syncfs,
    .opendir = ::opendir,
    .readdir = ::readdir,
    .closedir = ::closedir,
};

SyscallTable g_syscalls = kRealSyscalls;

}  // namespace

SyscallTable& Syscalls() { return g_syscalls; }
const SyscallTable& RealSyscalls() { return kRealSyscalls; }

}  // namespace tarnwick::platform
