// The fault plan of the programs built for fault tests: the system calls of the platform layer
// fail as the plan in TARNWICK_FAULT says, and every call is listed in the file named by
// TARNWICK_FAULT_LOG. Built for tests only: the real programs read no environment.
//
// The plan is a comma-separated list of K:ACTION (the K-th call, counted from 1 across every entry
// of the table) or K+:ACTION (the K-th call and every one after it). ACTION is an error name
// (EIO, ENOSPC, EACCES, EINTR, EAGAIN, ...) or number, with which the call fails without being
// made (a close is made all the same: on Linux the descriptor is gone whatever close reports);
// "short", which makes a read or write of more than one byte move only half of them; or a signal
// (SIGKILL, SIGINT, SIGTERM, SIGHUP, SIGSTOP), which the process sends itself just before the
// call, which is then made as usual: an interruption at a chosen point of the run, not after a
// guessed time (SIGSTOP holds the run there until a test has changed the world and sends SIGCONT).
//
// An item NAME:ACTION, NAME a call's name as the log gives it (copy_file_range, say), makes every
// call of that kind that no numbered item decides act so: a condition of the system the run meets,
// such as a kernel that cannot copy between two files, rather than a fault, and not counted as one.

#include "platform/tests/fault/fault_plan.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/syscalls_posix.h"
#include "platform/tests/fault/fault_log.h"

namespace tarnwick::fault {
namespace {

struct Fault {
  uint32_t call_number;  // 0: every call of `kind`
  bool onward;
  int error;   // 0 for a short transfer or a signal
  int signal;  // a signal the process sends itself before the call, or 0
  Call kind;
};

// The call named so in the log, if any.
std::optional<Call> CallKindNamed(const std::string& name) {
  for (size_t kind = 0; kind < kCallKinds; ++kind) {
    if (name == CallName(static_cast<Call>(kind))) return static_cast<Call>(kind);
  }
  return std::nullopt;
}

std::vector<Fault> g_plan;
FaultLog g_unlogged;
FaultLog* g_log = &g_unlogged;
platform::SyscallTable g_real;

[[noreturn]] void RefusePlan(const std::string& why) {
  std::fprintf(stderr, "tarnwick-fault: %s\n", why.c_str());
  _exit(125);
}

int SignalNamed(const std::string& name) {
  static constexpr struct {
    const char* name;
    int signal;
  } kSignals[] = {{"SIGKILL", SIGKILL},
                  {"SIGINT", SIGINT},
                  {"SIGTERM", SIGTERM},
                  {"SIGHUP", SIGHUP},
                  {"SIGSTOP", SIGSTOP}};
  for (const auto& known : kSignals) {
    if (name == known.name) return known.signal;
  }
  return 0;
}

int ErrorNamed(const std::string& name) {
  static constexpr struct {
    const char* name;
    int error;
  } kErrors[] = {{"EIO", EIO},       {"ENOSPC", ENOSPC},
                 {"EACCES", EACCES}, {"EPERM", EPERM},
                 {"EINTR", EINTR},   {"EAGAIN", EAGAIN},
                 {"ENOENT", ENOENT}, {"EBADF", EBADF},
                 {"EMFILE", EMFILE}, {"EPIPE", EPIPE},
                 {"EINVAL", EINVAL}, {"ENOMEM", ENOMEM},
                 {"EDQUOT", EDQUOT}, {"ENAMETOOLONG", ENAMETOOLONG},
                 {"EXDEV", EXDEV},   {"EOPNOTSUPP", EOPNOTSUPP},
                 {"ENOSYS", ENOSYS}};
  for (const auto& known : kErrors) {
    if (name == known.name) return known.error;
  }
  if (name == "short" || SignalNamed(name) != 0) return 0;
  char* end = nullptr;
  const long number = std::strtol(name.c_str(), &end, 10);
  if (name.empty() || *end != '\0' || number <= 0 || number > 4095) {
    RefusePlan("no such error: " + name);
  }
  return static_cast<int>(number);
}

std::vector<Fault> ParsePlan(const std::string& text) {
  std::vector<Fault> plan;
  size_t start = 0;
  while (start < text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    const std::string item = text.substr(start, comma - start);
    const size_t colon = item.find(':');
    if (colon == std::string::npos) RefusePlan("a fault is K:ACTION: " + item);
    std::string number = item.substr(0, colon);
    const int error = ErrorNamed(item.substr(colon + 1));
    const int signal = SignalNamed(item.substr(colon + 1));
    if (const std::optional<Call> kind = CallKindNamed(number)) {
      plan.push_back({0, false, error, signal, *kind});
      start = comma + 1;
      continue;
    }
    const bool onward = !number.empty() && number.back() == '+';
    if (onward) number.pop_back();
    char* end = nullptr;
    const unsigned long call_number = std::strtoul(number.c_str(), &end, 10);
    if (number.empty() || *end != '\0' || call_number == 0 || call_number > UINT32_MAX) {
      RefusePlan("no such call number: " + item);
    }
    plan.push_back({static_cast<uint32_t>(call_number), onward, error, signal, Call::Open});
    start = comma + 1;
  }
  return plan;
}

// A log file mapped into memory survives the program's _exit; the mapping's own calls are made
// before the plan is in force and are not counted.
void MapLog(const char* name) {
  const int fd = open(name, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ftruncate(fd, sizeof(FaultLog)) != 0) RefusePlan(std::string("no log ") + name);
  void* mapped = mmap(nullptr, sizeof(FaultLog), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (mapped == MAP_FAILED) RefusePlan(std::string("no log ") + name);
  g_log = static_cast<FaultLog*>(mapped);
}

// Counts the call and tells whether the plan makes it fail.
std::optional<Fault> Decide(Call call, int fd) {
  const uint32_t number = ++g_log->calls;
  if (number <= kListedCalls) {
    g_log->call[number - 1] = call;
    g_log->fd[number - 1] = fd;
  }
  for (const Fault& fault : g_plan) {
    if (fault.call_number == 0) continue;
    if (number == fault.call_number || (fault.onward && number > fault.call_number)) {
      if (g_log->first_fault == 0) g_log->first_fault = number;
      ++g_log->faults;
      if (fault.signal != 0) {
        raise(fault.signal);
        return std::nullopt;
      }
      return fault;
    }
  }
  for (const Fault& condition : g_plan) {
    if (condition.call_number == 0 && condition.kind == call) return condition;
  }
  return std::nullopt;
}

// The failure of a call that is not made; a short transfer is no failure for these.
template <typename Value>
bool Fails(const std::optional<Fault>& fault, Value& result) {
  if (!fault || fault->error == 0) return false;
  errno = fault->error;
  result = -1;
  return true;
}

size_t Shortened(const std::optional<Fault>& fault, size_t n) {
  return fault && fault->error == 0 && n > 1 ? n / 2 : n;
}

int Open(const char* path, int flags, mode_t mode) {
  int result;
  return Fails(Decide(Call::Open, -1), result) ? result : g_real.open(path, flags, mode);
}

int Close(int fd) {
  const std::optional<Fault> fault = Decide(Call::Close, fd);
  const int result = g_real.close(fd);
  int failed;
  return Fails(fault, failed) ? failed : result;
}

int Flock(int fd, int operation) {
  int result;
  return Fails(Decide(Call::Flock, fd), result) ? result : g_real.flock(fd, operation);
}

int Fcntl(int fd, int command, int argument) {
  int result;
  return Fails(Decide(Call::Fcntl, fd), result) ? result : g_real.fcntl(fd, command, argument);
}

int Fstat(int fd, struct stat* status) {
  int result;
  return Fails(Decide(Call::Fstat, fd), result) ? result : g_real.fstat(fd, status);
}

int Stat(const char* path, struct stat* status) {
  int result;
  return Fails(Decide(Call::Stat, -1), result) ? result : g_real.stat(path, status);
}

int BlockDeviceSize(int fd, uint64_t* size) {
  int result;
  return Fails(Decide(Call::BlockDeviceSize, fd), result) ? result
                                                          : g_real.block_device_size(fd, size);
}

ssize_t Read(int fd, void* buffer, size_t n) {
  const std::optional<Fault> fault = Decide(Call::Read, fd);
  ssize_t result;
  return Fails(fault, result) ? result : g_real.read(fd, buffer, Shortened(fault, n));
}

ssize_t Write(int fd, const void* buffer, size_t n) {
  const std::optional<Fault> fault = Decide(Call::Write, fd);
  ssize_t result;
  return Fails(fault, result) ? result : g_real.write(fd, buffer, Shortened(fault, n));
}

ssize_t Pread(int fd, void* buffer, size_t n, off_t position) {
  const std::optional<Fault> fault = Decide(Call::Pread, fd);
  ssize_t result;
  return Fails(fault, result) ? result : g_real.pread(fd, buffer, Shortened(fault, n), position);
}

ssize_t Pwrite(int fd, const void* buffer, size_t n, off_t position) {
  const std::optional<Fault> fault = Decide(Call::Pwrite, fd);
  ssize_t result;
  return Fails(fault, result) ? result : g_real.pwrite(fd, buffer, Shortened(fault, n), position);
}

ssize_t Readlink(const char* path, char* buffer, size_t n) {
  ssize_t result;
  return Fails(Decide(Call::Readlink, -1), result) ? result : g_real.readlink(path, buffer, n);
}

int Poll(struct pollfd* fds, nfds_t count, int timeout) {
  int result;
  return Fails(Decide(Call::Poll, count > 0 ? fds[0].fd : -1), result)
             ? result
             : g_real.poll(fds, count, timeout);
}

ssize_t CopyFileRange(int source, off_t* source_position, int destination,
                      off_t* destination_position, size_t n, unsigned flags) {
  const std::optional<Fault> fault = Decide(Call::CopyFileRange, destination);
  ssize_t result;
  return Fails(fault, result)
             ? result
             : g_real.copy_file_range(source, source_position, destination, destination_position,
                                      Shortened(fault, n), flags);
}

int Fdatasync(int fd) {
  int result;
  return Fails(Decide(Call::Fdatasync, fd), result) ? result : g_real.fdatasync(fd);
}

int Mkdir(const char* path, mode_t mode) {
  int result;
  return Fails(Decide(Call::Mkdir, -1), result) ? result : g_real.mkdir(path, mode);
}

int Unlinkat(int folder_fd, const char* path, int flags) {
  int result;
  return Fails(Decide(Call::Unlinkat, -1), result) ? result
                                                   : g_real.unlinkat(folder_fd, path, flags);
}

int Lstat(const char* path, struct stat* status) {
  int result;
  return Fails(Decide(Call::Lstat, -1), result) ? result : g_real.lstat(path, status);
}

int Renameat2(int from_folder_fd, const char* from, int to_folder_fd, const char* to,
              unsigned flags) {
  int result;
  return Fails(Decide(Call::Renameat2, -1), result)
             ? result
             : g_real.renameat2(from_folder_fd, from, to_folder_fd, to, flags);
}

int Rename(const char* from, const char* to) {
  int result;
  return Fails(Decide(Call::Rename, -1), result) ? result : g_real.rename(from, to);
}

int Fsync(int fd) {
  int result;
  return Fails(Decide(Call::Fsync, fd), result) ? result : g_real.fsync(fd);
}

int Syncfs(int fd) {
  int result;
  return Fails(Decide(Call::Syncfs, fd), result) ? result : g_real.syncfs(fd);
}

DIR* Opendir(const char* path) {
  const std::optional<Fault> fault = Decide(Call::Opendir, -1);
  if (!fault || fault->error == 0) return g_real.opendir(path);
  errno = fault->error;
  return nullptr;
}

dirent* Readdir(DIR* folder) {
  const std::optional<Fault> fault = Decide(Call::Readdir, dirfd(folder));
  if (!fault || fault->error == 0) return g_real.readdir(folder);
  errno = fault->error;
  return nullptr;
}

int Closedir(DIR* folder) {
  const std::optional<Fault> fault = Decide(Call::Closedir, dirfd(folder));
  const int result = g_real.closedir(folder);
  int failed;
  return Fails(fault, failed) ? failed : result;
}

}  // namespace

void InstallFaultPlan() {
  if (const char* log = std::getenv(kLogVariable); log != nullptr) MapLog(log);
  if (const char* plan = std::getenv(kPlanVariable); plan != nullptr) g_plan = ParsePlan(plan);
  g_real = platform::RealSyscalls();
  platform::Syscalls() = {
      .open = Open,
      .close = Close,
      .flock = Flock,
      .fcntl = Fcntl,
      .fstat = Fstat,
      .stat = Stat,
      .faccessat = g_real.faccessat,
      .block_device_size = BlockDeviceSize,
      .read = Read,
      .write = Write,
      .pread = Pread,
      .pwrite = Pwrite,
      .readlink = Readlink,
      .poll = Poll,
      .copy_file_range = CopyFileRange,
      .fdatasync = Fdatasync,
      .mkdir = Mkdir,
      .unlinkat = Unlinkat,
      .lstat = Lstat,
      .renameat2 = Renameat2,
      .rename = Rename,
      .fsync = Fsync,
      .syncfs = Syncfs,
      .opendir = Opendir,
      .readdir = Readdir,
      .closedir = Closedir,
  };
}

}  // namespace tarnwick::fault
