#pragma once

#include <dirent.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>

// The POSIX system calls that the platform layer makes, as a table of entry points. The real table
// calls the system; a test may replace any entry (to fail the k-th call with a chosen error, say)
// and so drive every error path of the program without a broken disk. Each entry behaves like the
// system call it names: -1 (nullptr for a pointer) and errno on failure.
//
// TARNWICK_POSIX_SYSCALLS is the one list of them: the table, the real table, the fault log's
// names and the fault plan's wrappers are all made from it, so a new call is one entry here.
// X(name, Kind, Return, (parameters), (arguments), the real call, the descriptor acted on or -1,
//   what a failure of it means):
//   Refused   the call is not made;
//   Transfer  a read or write that may also be made to move fewer bytes (its size is `n`);
//   Releases  the call is made all the same, since the descriptor is gone whatever it reports.
#define TARNWICK_POSIX_SYSCALLS(X)                                                                 \
  X(open, Open, int, (const char* path, int flags, mode_t mode), (path, flags, mode), ::open, -1,  \
    Refused)                                                                                       \
  X(close, Close, int, (int fd), (fd), ::close, fd, Releases)                                      \
  X(flock, Flock, int, (int fd, int operation), (fd, operation), ::flock, fd, Refused)             \
  X(fcntl, Fcntl, int, (int fd, int command, int argument), (fd, command, argument), ::fcntl, fd,  \
    Refused)                                                                                       \
  X(fstat, Fstat, int, (int fd, struct stat* status), (fd, status), ::fstat, fd, Refused)          \
  X(stat, Stat, int, (const char* path, struct stat* status), (path, status), ::stat, -1, Refused) \
  X(faccessat, Faccessat, int, (int directory, const char* path, int mode, int flags),             \
    (directory, path, mode, flags), ::faccessat, -1, Refused)                                      \
  X(isatty, Isatty, int, (int fd), (fd), ::isatty, fd, Refused)                                    \
  X(block_device_size, BlockDeviceSize, int, (int fd, uint64_t* size), (fd, size),                 \
    BlockDeviceSize, fd, Refused)                                                                  \
  X(read, Read, ssize_t, (int fd, void* buffer, size_t n), (fd, buffer, n), ::read, fd, Transfer)  \
  X(write, Write, ssize_t, (int fd, const void* buffer, size_t n), (fd, buffer, n), ::write, fd,   \
    Transfer)                                                                                      \
  X(pread, Pread, ssize_t, (int fd, void* buffer, size_t n, off_t position),                       \
    (fd, buffer, n, position), ::pread, fd, Transfer)                                              \
  X(pwrite, Pwrite, ssize_t, (int fd, const void* buffer, size_t n, off_t position),               \
    (fd, buffer, n, position), ::pwrite, fd, Transfer)                                             \
  X(readlink, Readlink, ssize_t, (const char* path, char* buffer, size_t n), (path, buffer, n),    \
    ::readlink, -1, Refused)                                                                       \
  X(poll, Poll, int, (struct pollfd * fds, nfds_t count, int timeout), (fds, count, timeout),      \
    ::poll, count > 0 ? fds[0].fd : -1, Refused)                                                   \
  X(copy_file_range, CopyFileRange, ssize_t,                                                       \
    (int source, off_t* source_position, int destination, off_t* destination_position, size_t n,   \
     unsigned flags),                                                                              \
    (source, source_position, destination, destination_position, n, flags), ::copy_file_range,     \
    destination, Transfer)                                                                         \
  X(fdatasync, Fdatasync, int, (int fd), (fd), ::fdatasync, fd, Refused)                           \
  X(mkdir, Mkdir, int, (const char* path, mode_t mode), (path, mode), ::mkdir, -1, Refused)        \
  /* Names relative to the current folder (AT_FDCWD); flags 0 for a file or a link, */             \
  /* AT_REMOVEDIR for an empty folder. */                                                          \
  X(unlinkat, Unlinkat, int, (int folder_fd, const char* path, int flags),                         \
    (folder_fd, path, flags), ::unlinkat, -1, Refused)                                             \
  X(lstat, Lstat, int, (const char* path, struct stat* status), (path, status), ::lstat, -1,       \
    Refused)                                                                                       \
  X(renameat2, Renameat2, int,                                                                     \
    (int from_folder_fd, const char* from, int to_folder_fd, const char* to, unsigned flags),      \
    (from_folder_fd, from, to_folder_fd, to, flags), ::renameat2, -1, Refused)                     \
  X(rename, Rename, int, (const char* from, const char* to), (from, to), ::rename, -1, Refused)    \
  X(fsync, Fsync, int, (int fd), (fd), ::fsync, fd, Refused)                                       \
  X(syncfs, Syncfs, int, (int fd), (fd), ::syncfs, fd, Refused)                                    \
  X(opendir, Opendir, DIR*, (const char* path), (path), ::opendir, -1, Refused)                    \
  /* As readdir: nullptr at the end, nullptr with errno set on an error (the caller clears */      \
  /* errno first). */                                                                              \
  X(readdir, Readdir, dirent*, (DIR * folder), (folder), ::readdir, dirfd(folder), Refused)        \
  X(closedir, Closedir, int, (DIR * folder), (folder), ::closedir, dirfd(folder), Releases)

namespace tarnwick::platform {

struct SyscallTable {
#define TARNWICK_SYSCALL_ENTRY(name, Kind, Return, parameters, arguments, real, fd, failure) \
  Return(*name) parameters;
  TARNWICK_POSIX_SYSCALLS(TARNWICK_SYSCALL_ENTRY)
#undef TARNWICK_SYSCALL_ENTRY
};

// The table in force. Tests change its entries and put them back.
SyscallTable& Syscalls();

// The table that calls the system.
const SyscallTable& RealSyscalls();

}  // namespace tarnwick::platform
