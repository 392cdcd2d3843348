/*
 * Starts a program with fork and execv, with each of its three standard descriptors set up as the
 * Run asks, and collects how it ended. ChildProcess::State builds the three ChildStream entries
 * first, with capture files in a scratch folder of its own. The constructor forks, the child
 * places the descriptors and execs in ExecChild, and the parent closes its copies of the child's
 * ends. Wait runs Converse to feed and drain the pipes until the exit or the deadline, kills a
 * program still running, and reads the capture files into the Outcome. HeldFile forks a helper
 * that takes an exclusive flock and reports through a pipe once it holds it.
 */
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "platform/testing/process.h"
#include "tests/support/scratch_folder.h"

namespace tarnwick::platform_testing {
namespace fs = std::filesystem;
namespace {

// Monotonic seconds, so a change of the wall clock during a run moves no deadline.
double Now() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Must run straight after the failing call, before anything else can change errno.
void Require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// How one standard descriptor of the child is set up, from the harness's side.
struct ChildStream {
  int child_fd = -1;    // what the child gets as its descriptor (-1: closed)
  int harness_fd = -1;  // the harness's end of a pipe, or -1
  std::string file;     // a capture file to read afterwards, or empty
};

// Every descriptor is opened with O_CLOEXEC, so the parent's copies do not leak into other
// children; the child still gets its stream because ExecChild duplicates it onto 0 to 2, and the
// duplicate does not carry the flag.
ChildStream OutputStream(Channel channel, const fs::path& capture) {
  ChildStream stream;
  switch (channel) {
    case Channel::File:
      stream.file = capture.string();
      stream.child_fd = open(stream.file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      Require(stream.child_fd >= 0, "open capture");
      break;
    case Channel::Pipe:
    case Channel::BrokenPipe: {
      int ends[2];
      Require(pipe2(ends, O_CLOEXEC) == 0, "pipe");
      stream.child_fd = ends[1];
      // With the reading end closed at once, any write by the child to this descriptor finds no
      // reader.
      if (channel == Channel::BrokenPipe) {
        close(ends[0]);
      } else {
        stream.harness_fd = ends[0];
      }
      break;
    }
    case Channel::Closed:
    case Channel::SameAsOutput:  // set up by the caller, from standard output's stream
      break;
    case Channel::DevNull:
    case Channel::DevFull:
      stream.child_fd =
          open(channel == Channel::DevNull ? "/dev/null" : "/dev/full", O_WRONLY | O_CLOEXEC);
      Require(stream.child_fd >= 0, "open device");
      break;
  }
  return stream;
}

// For File, the input is written to the capture file and then reopened for reading, so the child
// reads exactly those bytes and then end of file. DevNull and DevFull both read from /dev/null.
ChildStream InputStream(Channel channel, const std::string& input, const fs::path& capture) {
  ChildStream stream;
  switch (channel) {
    case Channel::File: {
      std::ofstream(capture, std::ios::binary) << input;
      stream.child_fd = open(capture.c_str(), O_RDONLY | O_CLOEXEC);
      Require(stream.child_fd >= 0, "open input");
      break;
    }
    case Channel::Pipe:
    case Channel::BrokenPipe: {
      int ends[2];
      Require(pipe2(ends, O_CLOEXEC) == 0, "pipe");
      stream.child_fd = ends[0];
      stream.harness_fd = ends[1];
      // Non-blocking, so a full pipe makes write return EAGAIN instead of stalling Converse or
      // Feed while the child is not reading.
      fcntl(ends[1], F_SETFL, O_NONBLOCK);
      break;
    }
    case Channel::Closed:
      break;
    case Channel::SameAsOutput:
      throw std::invalid_argument("standard input cannot be standard output");
    case Channel::DevNull:
    case Channel::DevFull:
      stream.child_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
      Require(stream.child_fd >= 0, "open /dev/null");
      break;
  }
  return stream;
}

// Later options override earlier ones, so the harness's own come last.
void AppendOptions(const char* variable, const std::string& options) {
  // Example: an existing value detect_leaks=0 becomes detect_leaks=0:halt_on_error=1:..., and an
  // unset or empty variable gets the options alone.
  const char* existing = getenv(variable);
  const std::string value =
      existing == nullptr || *existing == '\0' ? options : std::string(existing) + ":" + options;
  setenv(variable, value.c_str(), 1);
}

// In the child, before the program starts: the run's own variables, and sanitizer findings made
// to end the program at once with statuses of their own (their default, 1, is the program's).
void PrepareEnvironment(const Run& run) {
  AppendOptions("ASAN_OPTIONS", "halt_on_error=1:abort_on_error=0:exitcode=" +
                                    std::to_string(kAddressSanitizerStatus));
  AppendOptions("UBSAN_OPTIONS", "halt_on_error=1:print_stacktrace=1:exitcode=" +
                                     std::to_string(kUndefinedBehaviorStatus));
  // putenv keeps the pointer itself, not a copy; the strings live in the child's copy of the run
  // until execv replaces the process.
  for (const std::string& entry : run.environment) putenv(const_cast<char*>(entry.c_str()));
}

// In the child: puts each stream on its standard number, closing the ones that are to be closed.
[[noreturn]] void ExecChild(const ChildStream (&streams)[3], const Run& run,
                            const std::string& program, const std::string& folder) {
  // Each stream is first copied to a fresh number before any dup2, because a stream's own
  // descriptor may itself be 0, 1 or 2, and placing one stream could otherwise overwrite another
  // not yet placed.
  int moved[3];
  for (int i = 0; i < 3; ++i) moved[i] = streams[i].child_fd >= 0 ? dup(streams[i].child_fd) : -1;
  for (int i = 0; i < 3; ++i) {
    if (moved[i] >= 0) {
      dup2(moved[i], i);
      close(moved[i]);
    } else {
      // A stream without a descriptor (Closed) leaves that standard number closed in the program.
      close(i);
    }
  }
  // 126 marks a failure of the setup and 127 a failed execv; both happen before any code of the
  // program runs.
  if (chdir(folder.c_str()) != 0) _exit(126);
  if (run.unprivileged &&
      (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
    _exit(126);
  }
  // Done after fork, so only the child's environment changes.
  PrepareEnvironment(run);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : run.arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  _exit(127);
}

// Feeds the input pipe and drains the output pipes until the child ends or time runs out.
void Converse(pid_t child, ChildStream (&streams)[3], const std::string& input, double deadline,
              Outcome& outcome, int& status) {
  size_t fed = 0;
  // Indexed by stream number; standard input has no sink.
  std::string* sinks[3] = {nullptr, &outcome.output, &outcome.error};
  for (;;) {
    // Once all input is written (at once when it is empty), the pipe is closed so that the child
    // sees end of file.
    if (streams[0].harness_fd >= 0 && fed == input.size()) {
      close(streams[0].harness_fd);
      streams[0].harness_fd = -1;
    }
    pollfd polls[3];
    nfds_t count = 0;
    int which[3];
    for (int i = 0; i < 3; ++i) {
      if (streams[i].harness_fd < 0) continue;
      polls[count] = {streams[i].harness_fd, static_cast<short>(i == 0 ? POLLOUT : POLLIN), 0};
      which[count++] = i;
    }
    if (count == 0) {
      // Only the exit remains to wait for.
      while (waitpid(child, &status, WNOHANG) == 0) {
        // Returning without a status leaves the child unreaped; Wait then finds it still running
        // and kills it.
        if (Now() > deadline) return;
        usleep(2000);
      }
      return;
    }
    // Worked: 0.25 s left gives 251 ms, capped at 100 so the deadline is checked at least ten
    // times a second; the +1 keeps a remainder below a millisecond from becoming a zero timeout.
    const int wait_ms = static_cast<int>(std::max(0.0, deadline - Now()) * 1000) + 1;
    // EINTR loops again; any other poll error leaves the ending to Wait.
    if (poll(polls, count, std::min(wait_ms, 100)) < 0 && errno != EINTR) return;
    if (Now() > deadline) return;
    for (nfds_t p = 0; p < count; ++p) {
      const int i = which[p];
      if (polls[p].revents == 0) continue;
      if (i == 0) {
        const ssize_t n = write(streams[0].harness_fd, input.data() + fed, input.size() - fed);
        if (n > 0) fed += static_cast<size_t>(n);
        // A write error other than EAGAIN counts all input as fed, so the next turn closes the
        // pipe.
        if (n < 0 && errno != EAGAIN) fed = input.size();
        continue;
      }
      char buffer[65536];
      // End of file or a read error closes that end, and the stream leaves the next poll.
      const ssize_t n = read(streams[i].harness_fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else {
        close(streams[i].harness_fd);
        streams[i].harness_fd = -1;
      }
    }
  }
}

}  // namespace

struct ChildProcess::State {
  explicit State(const Run& the_run)
      : run(the_run),
        streams{
            InputStream(run.input_channel, run.input, captures.path() / "stdin"),
            OutputStream(run.output_channel, captures.path() / "stdout"),
            OutputStream(run.error_channel, captures.path() / "stderr"),
        } {}

  Run run;
  // Declared after run and before streams on purpose: the initializers of streams read run and
  // captures.path(), and members are built in declaration order.
  test_support::ScratchFolder captures{"tarnwick-e2e-io"};
  ChildStream streams[3];
  pid_t pid = -1;
  double deadline = 0;
  int status = 0;
  // reaped: the status has been collected, so the pid is neither waited for nor killed again;
  // waited: Wait has run and closed every pipe.
  bool reaped = false;
  bool waited = false;
};

ChildProcess::ChildProcess(const std::string& program, const fs::path& folder, const Run& run)
    : state_(new State(run)) {
  // A reference, so changes made here stay in the state.
  ChildStream(&streams)[3] = state_->streams;
  // When standard output is Closed there is nothing to copy, and standard error stays closed as
  // well. The copy shares the open file or pipe of standard output, so both streams end up in
  // outcome.output and error stays empty.
  if (run.error_channel == Channel::SameAsOutput && streams[1].child_fd >= 0) {
    streams[2].child_fd = fcntl(streams[1].child_fd, F_DUPFD_CLOEXEC, 0);
    Require(streams[2].child_fd >= 0, "dup standard output");
  }
  const std::string working_folder =
      run.working_folder.empty() ? folder.string() : run.working_folder;

  state_->pid = fork();
  Require(state_->pid >= 0, "fork");
  if (state_->pid == 0) ExecChild(streams, state_->run, program, working_folder);
  state_->deadline = Now() + run.timeout_seconds;
  // Without this, an output pipe would never report end of file, since the harness itself would
  // still hold a writing end.
  for (ChildStream& stream : streams) {
    if (stream.child_fd >= 0) close(stream.child_fd);
    stream.child_fd = -1;
  }
}

ChildProcess::~ChildProcess() {
  // After Wait the child is reaped and every pipe is closed, so nothing is left to do.
  if (state_->waited) return;
  if (!state_->reaped) {
    kill(state_->pid, SIGKILL);
    waitpid(state_->pid, nullptr, 0);
  }
  for (ChildStream& stream : state_->streams) {
    if (stream.harness_fd >= 0) close(stream.harness_fd);
  }
}

bool ChildProcess::HasEnded() {
  if (!state_->reaped && waitpid(state_->pid, &state_->status, WNOHANG) == state_->pid)
    state_->reaped = true;
  return state_->reaped;
}

void ChildProcess::KillAtOnce() {
  // Only after reaping could the pid belong to another process; the status is collected later by
  // HasEnded, Wait or the destructor.
  if (!state_->reaped) kill(state_->pid, SIGKILL);
}

void ChildProcess::Feed(const std::string& bytes) {
  const int fd = state_->streams[0].harness_fd;
  if (fd < 0) throw std::logic_error("standard input is no open pipe");
  size_t fed = 0;
  // Blocks until every byte is written, sleeping 1 ms whenever the pipe is full, so the child must
  // read meanwhile.
  while (fed < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + fed, bytes.size() - fed);
    if (n > 0) {
      fed += static_cast<size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      Require(false, "feed standard input");
    } else {
      usleep(1000);
    }
  }
}

void ChildProcess::CloseInput() {
  ChildStream& input = state_->streams[0];
  if (input.harness_fd >= 0) close(input.harness_fd);
  // Set to -1 so that Converse skips standard input and the destructor does not close it a second
  // time.
  input.harness_fd = -1;
}

std::string ChildProcess::OutputSoFar() const {
  // Reads the file again on each call, so it shows what the child has written by then.
  return test_support::ReadWholeFile(state_->streams[1].file);
}

Outcome ChildProcess::Wait() {
  Outcome outcome;
  if (state_->waited) throw std::logic_error("a started program is waited for once");
  state_->waited = true;
  ChildStream(&streams)[3] = state_->streams;
  // Starts from a status that HasEnded may already have collected.
  int status = state_->status;
  Converse(state_->pid, streams, state_->run.input, state_->deadline, outcome, status);
  // When Converse or HasEnded has already reaped the child, waitpid fails rather than returning 0
  // and the status held stands; 0 means it is still running past the deadline.
  if (!state_->reaped && waitpid(state_->pid, &status, WNOHANG) == 0) {
    outcome.timed_out = true;
    kill(state_->pid, SIGKILL);
    waitpid(state_->pid, &status, 0);
  }
  state_->reaped = true;
  for (ChildStream& stream : streams) {
    if (stream.harness_fd >= 0) close(stream.harness_fd);
    stream.harness_fd = -1;
  }
  // A killed program has no exit status, so a time-out gives exit_status -1, signal SIGKILL,
  // killed and timed_out.
  if (WIFEXITED(status)) outcome.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  // Also true for a SIGKILL that came from outside the harness.
  outcome.killed = outcome.signal == SIGKILL;
  // Capture files replace nothing, since Converse fills the sinks only for pipes, and those have
  // no file.
  if (!streams[1].file.empty()) outcome.output = test_support::ReadWholeFile(streams[1].file);
  if (!streams[2].file.empty()) outcome.error = test_support::ReadWholeFile(streams[2].file);
  return outcome;
}

// ExecChild's setgroups, setgid and setuid need it, so the check is for an effective user id of
// root.
bool CanRunUnprivileged() { return geteuid() == 0; }

HeldFile::HeldFile(const std::string& name) {
  int ready[2];
  Require(pipe2(ready, O_CLOEXEC) == 0, "pipe");
  process_ = fork();
  Require(process_ >= 0, "fork");
  if (process_ == 0) {
    const int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK);
    // flock without LOCK_NB waits while another process holds the file, and the constructor waits
    // with it.
    if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
    if (write(ready[1], "x", 1) != 1) _exit(1);
    // The lock lasts as long as this helper, which the destructor's SIGKILL ends.
    for (;;) pause();
  }
  // Closing the parent's writing end means that a helper that exits without writing gives end of
  // file rather than a read that never returns.
  close(ready[1]);
  char byte;
  const bool held = read(ready[0], &byte, 1) == 1;
  close(ready[0]);
  if (!held) throw std::runtime_error("could not hold " + name);
}

HeldFile::~HeldFile() {
  kill(process_, SIGKILL);
  waitpid(process_, nullptr, 0);
}

}  // namespace tarnwick::platform_testing
