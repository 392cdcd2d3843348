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

#include "platform/testing/fault/fault_plan.h"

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
#include <type_traits>
#include <vector>

#include "platform/syscalls_posix.h"
#include "platform/testing/fault/fault_log.h"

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

// What a fault means for each kind of call (syscalls_posix.h).
enum class Failure { Refused, Transfer, Releases };

// The error the plan gives the call, if it makes it fail rather than act shorter or be signalled.
int PlannedError(const std::optional<Fault>& fault) { return fault ? fault->error : 0; }

size_t Shortened(const std::optional<Fault>& fault, size_t n) {
  return fault && fault->error == 0 && n > 1 ? n / 2 : n;
}

// A failed call's answer: -1, or nullptr for a call that answers a pointer; errno set.
template <typename Return>
Return Failed(int error) {
  errno = error;
  if constexpr (std::is_pointer_v<Return>) {
    return nullptr;
  } else {
    return -1;
  }
}

// A transfer's size is halved by a "short" fault; other calls have nothing to shorten.
#define TARNWICK_SHORTEN_Transfer n = Shortened(fault, n);
#define TARNWICK_SHORTEN_Refused
#define TARNWICK_SHORTEN_Releases

// Each wrapper counts its call, fails it or lets it through as the plan says. A call that releases
// its descriptor is made all the same, and then reported failed.
#define TARNWICK_FAULT_WRAPPER(name, Kind, Return, parameters, arguments, real, fd, failure) \
  Return Kind parameters {                                                                   \
    const std::optional<Fault> fault = Decide(Call::Kind, fd);                               \
    const int error = PlannedError(fault);                                                   \
    if (Failure::failure != Failure::Releases && error != 0) return Failed<Return>(error);   \
    TARNWICK_SHORTEN_##failure Return const result = g_real.name arguments;                  \
    if (Failure::failure == Failure::Releases && error != 0) return Failed<Return>(error);   \
    return result;                                                                           \
  }
TARNWICK_POSIX_SYSCALLS(TARNWICK_FAULT_WRAPPER)
#undef TARNWICK_FAULT_WRAPPER

}  // namespace

void InstallFaultPlan() {
  if (const char* log = std::getenv(kLogVariable); log != nullptr) MapLog(log);
  if (const char* plan = std::getenv(kPlanVariable); plan != nullptr) g_plan = ParsePlan(plan);
  g_real = platform::RealSyscalls();
  platform::Syscalls() = {
#define TARNWICK_FAULT_ENTRY(name, Kind, Return, parameters, arguments, real, fd, failure) \
  .name = Kind,
      TARNWICK_POSIX_SYSCALLS(TARNWICK_FAULT_ENTRY)
#undef TARNWICK_FAULT_ENTRY
  };
}

}  // namespace tarnwick::fault
