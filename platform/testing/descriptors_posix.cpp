/*
 * Test helpers over raw descriptors: moving standard output to a file, a leak check that compares
 * the lowest free descriptor number, and a read watch that swaps the table's open and read entries
 * for wrappers sharing one global state. The watch learns the file's descriptor from the open of
 * its name, so it must exist before that open.
 */
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "platform/syscalls_posix.h"
#include "platform/testing/descriptors.h"
#include "platform/testing/syscalls_restored.h"

namespace tarnwick::platform_testing {
namespace {

int LowestFreeDescriptor() {
  // The system hands out the lowest free number, so opening and closing at once reads it without
  // keeping it.
  const int probe = open("/dev/null", O_RDONLY | O_CLOEXEC);
  close(probe);
  return probe;
}

struct WatchState {
  std::string name;
  int fd = -1;
  size_t limit = 0;    // 0: reads as the system gives them
  bool ended = false;  // a read returned 0 or brought a Ctrl-Z
  const char* broken = nullptr;
  std::optional<SyscallsRestored> restored;
};

WatchState g_watch;

// The watched file's descriptor is the one that the open of its name returns.
int WatchedOpen(const char* path, int flags, mode_t mode) {
  const int fd = platform::RealSyscalls().open(path, flags, mode);
  // Compares the path's text with the watched name; a later open of the same name takes over as
  // the watched descriptor.
  if (path == g_watch.name) g_watch.fd = fd;
  return fd;
}

ssize_t WatchedRead(int fd, void* buffer, size_t n) {
  const auto real = platform::RealSyscalls().read;
  if (fd != g_watch.fd) return real(fd, buffer, n);
  // Both rules are judged on the request, before the read is made, so they are noted even when the
  // read then fails.
  if (n > 128) g_watch.broken = "a read of more than 128 bytes";
  if (g_watch.ended) g_watch.broken = "a read after the end of the data";
  // With a limit of 5, a request for 128 bytes asks the system for 5.
  const ssize_t got = real(fd, buffer, g_watch.limit == 0 ? n : std::min(n, g_watch.limit));
  if (got == 0 ||
      (got > 0 &&
       std::string_view(static_cast<char*>(buffer), static_cast<size_t>(got)).find('\x1a') !=
           std::string_view::npos)) {
    g_watch.ended = true;
  }
  return got;
}

}  // namespace

StandardOutputToFile::StandardOutputToFile(const std::string& name) {
  const int capture = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // The saved copy of the old output is what the destructor puts back with dup2.
  saved_ = dup(STDOUT_FILENO);
  if (capture < 0 || saved_ < 0 || dup2(capture, STDOUT_FILENO) != STDOUT_FILENO) std::abort();
  close(capture);
}

StandardOutputToFile::~StandardOutputToFile() {
  dup2(saved_, STDOUT_FILENO);
  close(saved_);
}

DescriptorLeakCheck::DescriptorLeakCheck() : lowest_free_(LowestFreeDescriptor()) {}

bool DescriptorLeakCheck::SomethingLeftOpen() const {
  return LowestFreeDescriptor() != lowest_free_;
}

ReadWatch::ReadWatch(const std::string& name, size_t most_bytes_per_read) {
  g_watch.restored.emplace();
  g_watch.name = name;
  g_watch.fd = -1;
  g_watch.limit = most_bytes_per_read;
  g_watch.ended = false;
  g_watch.broken = nullptr;
  platform::Syscalls().open = WatchedOpen;
  platform::Syscalls().read = WatchedRead;
}

ReadWatch::~ReadWatch() { g_watch.restored.reset(); }

const char* ReadWatch::Broken() const { return g_watch.broken; }

}  // namespace tarnwick::platform_testing
