/*
 * System-level helpers for end-to-end tests. A FIFO writer runs in a forked child that reports
 * through a pipe once its first bytes are queued. Other helpers give a file's size and storage
 * from stat, drain a non-blocking inotify watch, and test an offset against an ELF file's
 * executable load segments. A FifoWriter's child is reaped either by Finished or by the
 * destructor.
 */
#include <elf.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "platform/testing/files.h"

namespace tarnwick::platform_testing {
namespace {

double Now() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Monotonic seconds as a double, unmoved by changes to the wall clock, for the writer's
  // ten-second deadline.
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    // A zero or failed write counts as failure; a short write goes on from where it stopped.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// In the FIFO writer's child. Opening for reading and writing never waits; holding that end while
// the write end is opened keeps the queued bytes alive once it is let go.
bool WriteFifo(const std::string& fifo, const std::string& first, const std::string& rest,
               int ready) {
  // With SIGPIPE ignored, a write with no reader fails with an error rather than ending the child.
  signal(SIGPIPE, SIG_IGN);
  const int both = open(fifo.c_str(), O_RDWR);
  if (both < 0 || !WriteAll(both, first)) return false;
  // This open does not wait for a reader, because this process already holds a read end through
  // both.
  const int writer = open(fifo.c_str(), O_WRONLY);
  if (writer < 0) return false;
  close(both);
  // The byte tells the parent the first bytes are queued; its constructor returns only after
  // reading it.
  if (write(ready, "x", 1) != 1) return false;
  // With no reader, the write end polls as an error.
  const double deadline = Now() + 10;
  for (;;) {
    pollfd request = {.fd = writer, .events = POLLOUT, .revents = 0};
    // Checks without waiting, once a millisecond, until the write end is writable without POLLERR,
    // meaning a reader has opened the FIFO.
    if (poll(&request, 1, 0) == 1 && (request.revents & POLLERR) == 0) break;
    if (Now() > deadline) return false;
    usleep(1000);
  }
  usleep(20000);  // let the reader drain what was queued and wait for more
  const bool sent = WriteAll(writer, rest);
  close(writer);
  return sent;
}

}  // namespace

void MakeFifo(const std::string& name) {
  if (mkfifo(name.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed: " + name);
}

FifoWriter::FifoWriter(const std::string& fifo, const std::string& first, const std::string& rest) {
  int ready[2];
  // O_CLOEXEC keeps the pipe's ends out of any program the test later runs.
  if (pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  process_ = fork();
  if (process_ < 0) throw std::runtime_error("fork failed");
  if (process_ == 0) {
    close(ready[0]);
    _exit(WriteFifo(fifo, first, rest, ready[1]) ? 0 : 1);
  }
  close(ready[1]);
  char byte = 0;
  // A read of 0 means the child closed its end, by exiting, before it sent the byte.
  const bool queued = read(ready[0], &byte, 1) == 1;
  close(ready[0]);
  if (!queued) throw std::runtime_error("the FIFO writer did not start");
}

FifoWriter::~FifoWriter() {
  // Finished sets process_ to 0 after its wait, so the child is never waited for twice.
  if (process_ <= 0) return;  // already waited for
  kill(process_, SIGKILL);
  waitpid(process_, nullptr, 0);
}

bool FifoWriter::Finished() {
  int status = 0;
  // Waits for the child to end; true only when it exited with status 0.
  if (process_ <= 0 || waitpid(process_, &status, 0) != process_) return false;
  process_ = 0;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

FileSpace SpaceOf(const std::string& name) {
  struct stat status;
  if (stat(name.c_str(), &status) != 0) throw std::runtime_error("stat failed: " + name);
  // st_blocks counts 512-byte units whatever the file system's block size, so a sparse file's
  // allocated can be below its size.
  return {static_cast<int64_t>(status.st_size), static_cast<int64_t>(status.st_blocks) * 512};
}

FolderWatch::FolderWatch(const std::string& folder)
    : watch_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  // When either step fails watch_ ends at -1, which makes Works false and Touched read nothing.
  if (watch_ >= 0 &&
      inotify_add_watch(watch_, folder.c_str(),
                        IN_OPEN | IN_ACCESS | IN_MODIFY | IN_ATTRIB | IN_CLOSE) < 0) {
    close(watch_);
    watch_ = -1;
  }
}

FolderWatch::~FolderWatch() {
  if (watch_ >= 0) close(watch_);
}

bool FolderWatch::Touched(const std::string& name) {
  bool touched = false;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t n = read(watch_, buffer, sizeof buffer);
    // The descriptor is non-blocking, so a read fails once no event is queued, ending the drain.
    if (n <= 0) return touched;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if (event->len > 0 && name == event->name) touched = true;
      // Each event is its fixed header followed by len bytes of name, so the next one starts past
      // both.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

bool IsInExecutableCode(const std::string& program, uint64_t offset) {
  std::ifstream file(program, std::ios::binary);
  Elf64_Ehdr header;
  if (!file.read(reinterpret_cast<char*>(&header), sizeof header) ||
      std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) {
    throw std::runtime_error(program + " is no 64-bit ELF file");
  }
  std::vector<Elf64_Phdr> segments(header.e_phnum);
  file.seekg(static_cast<std::streamoff>(header.e_phoff));
  file.read(reinterpret_cast<char*>(segments.data()),
            static_cast<std::streamsize>(segments.size() * sizeof(Elf64_Phdr)));
  if (!file) throw std::runtime_error("cannot read the program headers of " + program);
  uint64_t image_start = UINT64_MAX;
  for (const Elf64_Phdr& segment : segments) {
    // The lowest load address is where the image starts: with load segments at 0x400000 and
    // 0x401000 it is 0x400000, and offset 0x1234 gives address 0x401234.
    if (segment.p_type == PT_LOAD) image_start = std::min(image_start, segment.p_vaddr);
  }
  const uint64_t address = image_start + offset;
  for (const Elf64_Phdr& segment : segments) {
    // A segment spans p_vaddr up to but not including p_vaddr plus p_memsz, its size in memory.
    if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X) != 0 && address >= segment.p_vaddr &&
        address < segment.p_vaddr + segment.p_memsz) {
      return true;
    }
  }
  return false;
}

}  // namespace tarnwick::platform_testing
