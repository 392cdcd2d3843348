#pragma once

// Runs a program as a separate process in a chosen folder, with chosen standard input, output and
// error, and gives back its bytes and how it ended: the system-calling part of the end-to-end
// harness. No system header here, so that the tests that use it include none either.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tarnwick::platform_testing {

// Where a standard stream of the program goes.
enum class Channel {
  File,          // a regular file in a folder of the run's own (the default)
  Pipe,          // a pipe read (or, for input, written) by the harness
  Closed,        // the descriptor is closed in the program
  DevNull,       // /dev/null, a character device
  DevFull,       // /dev/full: every write fails with ENOSPC
  BrokenPipe,    // a pipe whose reader has already gone
  SameAsOutput,  // standard error only: the very file or pipe of standard output, as 2>&1 gives
};

struct Run {
  std::vector<std::string> arguments;  // after the program's own name
  std::string input;                   // the bytes on standard input (File or Pipe)
  Channel input_channel = Channel::File;
  Channel output_channel = Channel::File;
  Channel error_channel = Channel::File;
  std::string program;                   // empty: the built program
  std::string working_folder;            // empty: the folder that ChildProcess is given
  bool unprivileged = false;             // run as nobody (needs root; see CanRunUnprivileged)
  double timeout_seconds = 20;           // killed and reported as timed out past this
  std::vector<std::string> environment;  // NAME=VALUE entries added to the program's environment
};

struct Outcome {
  std::string output;  // standard output's bytes (File or Pipe)
  std::string error;   // standard error's bytes (File or Pipe)
  int exit_status = -1;
  int signal = 0;       // the signal that ended it, or 0
  bool killed = false;  // ended by the kill that nothing can catch (KillAtOnce, or a time-out)
  bool timed_out = false;
};

// The exit statuses that a sanitizer finding gives a program run by the harness: statuses that
// the program itself never uses, so that no row can mistake a finding for an ending of its own.
constexpr int kAddressSanitizerStatus = 86;
constexpr int kUndefinedBehaviorStatus = 87;

// A program started in a folder that runs on while the caller does other things. Wait gives its
// outcome (the run's timeout counts from the start); standard streams on pipes are fed and
// drained only inside Wait. Destroyed while still running, the program is killed and waited for.
class ChildProcess {
 public:
  // PROGRAM is run with the run's arguments, in FOLDER.
  ChildProcess(const std::string& program, const std::filesystem::path& folder, const Run& run);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Whether the program has ended, without waiting for it.
  bool HasEnded();
  // Ends the program with the kill that nothing can catch, unless it has been waited for.
  void KillAtOnce();
  // Writes the bytes to standard input (input_channel Pipe) and leaves it open; Wait later feeds
  // the run's own input and closes it.
  void Feed(const std::string& bytes);
  // Ends standard input (input_channel Pipe), as a writer that closes its end.
  void CloseInput();
  // What standard output (output_channel File) holds so far.
  std::string OutputSoFar() const;
  Outcome Wait();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Whether this process may start a program as an unprivileged user.
bool CanRunUnprivileged();

// Another process that holds FILE for exclusive use, as `flock -x` does, until it is destroyed.
class HeldFile {
 public:
  explicit HeldFile(const std::string& name);
  ~HeldFile();
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

 private:
  int process_;
};

}  // namespace tarnwick::platform_testing
