/*
 * Starts tarnwick-make, tarnwick-check and tarnwick as child processes through RunProgram, and
 * gives helpers that inspect the files a run works on. RunMake, RunCheck and RunTarnwick all pass
 * through RunIn, which turns a folder relative to the scratch folder into the working folder; an
 * empty folder means the scratch folder itself. Each run has a 20-second timeout, except
 * tarnwick-make, which gets 600. TracedFileCalls runs the check under strace and reads the trace
 * back from a file in the scratch folder. The other functions write sparse files, read byte
 * ranges, and list or snapshot folders.
 */
#include "tests/e2e/companions/companion_runs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace tarnwick::e2e {
namespace fs = std::filesystem;
namespace {

// tarnwick-make reads both files whole: a pair of 4 GiB files takes seconds on a quiet machine,
// many times that on a busy one.
constexpr double kMakeTimeoutSeconds = 600;

// The 20-second default covers check and tarnwick runs; only RunMake passes a longer timeout.
Outcome RunIn(const Scratch& scratch, const std::string& program,
              const std::vector<std::string>& arguments, const std::string& folder,
              double timeout_seconds = 20) {
  return RunProgram(scratch, {.arguments = arguments,
                              .program = program,
                              .working_folder = folder.empty() ? "" : scratch / folder,
                              .timeout_seconds = timeout_seconds});
}

}  // namespace

namespace {

// With the Windows program under test, its companions are the ones built beside it.
std::string CompanionPath(const std::string& linux_program, const std::string& windows_name) {
  // On Linux the companion path is fixed at build time. On Windows it sits beside the program
  // under test, so a program at dir/Tarnwick.exe gives dir/tarnwick-check.exe.
  if (!ProgramIsWindows()) return linux_program;
  return (fs::path(ProgramPath()).parent_path() / windows_name).string();
}

}  // namespace

std::string MakeProgramPath() { return CompanionPath(TARNWICK_MAKE_PROGRAM, "tarnwick-make.exe"); }
std::string CheckProgramPath() {
  return CompanionPath(TARNWICK_CHECK_PROGRAM, "tarnwick-check.exe");
}

Outcome RunMake(const Scratch& scratch, const std::vector<std::string>& arguments,
                const std::string& folder) {
  return RunIn(scratch, MakeProgramPath(), arguments, folder, kMakeTimeoutSeconds);
}

Outcome RunCheck(const Scratch& scratch, const std::vector<std::string>& arguments,
                 const std::string& folder) {
  return RunIn(scratch, CheckProgramPath(), arguments, folder);
}

Outcome RunTarnwick(const Scratch& scratch, const std::vector<std::string>& arguments,
                    const std::string& folder) {
  return RunIn(scratch, ProgramPath(), arguments, folder);
}

std::vector<std::string> TracedFileCalls(const Scratch& scratch,
                                         const std::vector<std::string>& arguments,
                                         const std::string& folder) {
  // The -o option sends the trace to trace.txt rather than to standard error, so the check's own
  // error output stays separate. The program and its arguments must follow all of strace's
  // options.
  std::vector<std::string> traced = {"-qq",
                                     "-o",
                                     scratch / "trace.txt",
                                     "-e",
                                     "trace=openat,open,creat,pread64,read,pwrite64,write,"
                                     "copy_file_range,mkdir,unlink,rename,renameat,renameat2",
                                     CheckProgramPath()};
  traced.insert(traced.end(), arguments.begin(), arguments.end());
  // The leak checker of a sanitized build cannot work under strace; the rows of other tests keep
  // it.
  const Outcome outcome =
      RunProgram(scratch, {.arguments = traced,
                           .program = "/usr/bin/strace",
                           .working_folder = folder.empty() ? "" : scratch / folder,
                           .environment = {"LSAN_OPTIONS=detect_leaks=0"}});
  // This is a non-fatal expectation, so the trace is still read and returned when the check ends
  // otherwise.
  EXPECT_EQ(outcome.exit_status, 1) << outcome.error;
  return SplitLines(scratch.Read("trace.txt"));
}

std::string LastLine(const std::string& text) {
  const std::vector<std::string> lines = SplitLines(text);
  return lines.empty() ? "" : lines.back();
}

void WriteSparse(const std::string& name, int64_t size,
                 const std::map<int64_t, std::string>& bytes) {
  {
    std::ofstream file(name, std::ios::binary | std::ios::trunc);
    if (!file) throw std::runtime_error("cannot create " + name);
  }
  // Opening for both input and output does not truncate the file. With size 10 and bytes {4:
  // "AB"}, the file holds four zero bytes, then AB, then four zero bytes.
  fs::resize_file(name, static_cast<uintmax_t>(size));
  std::fstream file(name, std::ios::binary | std::ios::in | std::ios::out);
  for (const auto& [offset, text] : bytes) {
    file.seekp(offset);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  // The stream state stays failed after any failed seek or write, so one check after the loop
  // covers them all.
  if (!file) throw std::runtime_error("cannot write " + name);
}

std::string ReadAt(const std::string& name, int64_t offset, size_t n) {
  std::ifstream file(name, std::ios::binary);
  file.seekg(offset);
  std::string bytes(n, '\0');
  file.read(bytes.data(), static_cast<std::streamsize>(n));
  // A read that runs past the end is cut to what gcount reports. An offset past the end gives an
  // empty string.
  bytes.resize(static_cast<size_t>(file.gcount()));
  return bytes;
}

std::map<std::string, int64_t> FolderContents(const std::string& folder) {
  std::map<std::string, int64_t> contents;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(entry.path(), folder).generic_string();
    // symlink_status does not follow links, so a link is counted as -2 rather than as its target.
    const fs::file_status status = entry.symlink_status();
    contents[name] = fs::is_directory(status)      ? -1
                     : fs::is_regular_file(status) ? static_cast<int64_t>(entry.file_size())
                                                   : -2;
  }
  return contents;
}

Snapshot TakeSnapshot(const Scratch& scratch) {
  Snapshot snapshot;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(scratch.path())) {
    const std::string name = fs::relative(entry.path(), scratch.path()).generic_string();
    // Any name that begins with logs is matched, so the folder and everything below it are left
    // out.
    if (name.starts_with("logs")) continue;
    const fs::file_status status = entry.symlink_status();
    snapshot[name] = fs::is_directory(status)      ? "<folder>"
                     : fs::is_regular_file(status) ? scratch.Read(name)
                                                   : "<other>";
  }
  return snapshot;
}

}  // namespace tarnwick::e2e
