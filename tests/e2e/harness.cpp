/*
 * Starts the program under test, either directly or as the first argument of Wine when its name
 * ends in ".exe", and supplies the fixtures and checks that the end-to-end tests share. AsStarted
 * turns each Run into the command line that is actually started: it fills in the default program
 * and, for the Windows program, rejects channels Wine cannot give as Windows would before moving
 * the program behind Wine. Both StartedProgram and the Windows branch of HeldFile go through
 * AsStarted. The other helpers build expected output, find the failure report's head and compare
 * files byte by byte. ProgramPath reads the environment on every call, so every helper sees the
 * same choice of program.
 */
#include "tests/e2e/harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <regex>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace tarnwick::e2e {
namespace fs = std::filesystem;
namespace {

// An unset variable and an empty one both give an empty string, so callers treat them alike.
std::string Environment(const char* name) {
  const char* value = getenv(name);
  return value == nullptr ? std::string() : value;
}

// Wine's full name, from the search path: the process side starts programs by their full names.
std::string WinePath() {
  const std::string path = Environment("PATH");
  // Using <= visits a final empty entry after a trailing colon. Empty entries are then skipped by
  // the end > start test, so "/a::/b" searches only "/a" and "/b", never the current folder.
  for (size_t start = 0; start <= path.size();) {
    // On the last entry find gives npos, and the min clamps it to the end of PATH.
    const size_t end = std::min(path.find(':', start), path.size());
    const fs::path candidate = fs::path(path.substr(start, end - start)) / "wine";
    if (end > start && fs::exists(candidate)) return candidate.string();
    start = end + 1;
  }
  throw std::runtime_error("no wine on the search path");
}

// A row that would hand the Windows program what Wine cannot give it as Windows would is a
// mistake in the row, not a result.
void RequireGivable(const Run& run) {
  // The channels are checked first, so when one of them is Linux-only the message names it rather
  // than the unprivileged flag.
  const char* linux_only =
      LinuxOnlyChannel({run.input_channel, run.output_channel, run.error_channel});
  // RequireGivable is only reached for the Windows program, so LinuxOnlyChannel really checks the
  // channels here instead of returning nullptr at once.
  if (linux_only == nullptr && run.unprivileged) linux_only = "runs as another user";
  if (linux_only != nullptr) {
    throw std::logic_error(std::string("a Windows run cannot have this: ") + linux_only +
                           "; mark the row TARNWICK_LINUX_ONLY");
  }
}

// The run as the process side starts it: with the Windows program under test, the program is
// Wine's first argument.
Run AsStarted(const Run& run) {
  Run started = run;
  // An empty program means the program under test; a run naming a copy or a Windows tool keeps its
  // own.
  started.program = run.program.empty() ? ProgramPath() : run.program;
  if (ProgramIsWindows()) {
    // A row that cannot be given throws here, before any process exists.
    RequireGivable(run);
    // The program goes in front of the other arguments: program P with {"a", "b"} becomes wine
    // with {P, "a", "b"}.
    started.arguments.insert(started.arguments.begin(), started.program);
    started.program = WinePath();
  }
  return started;
}

}  // namespace

std::string ProgramPath() {
  const std::string chosen = Environment("TARNWICK_E2E_PROGRAM");
  return chosen.empty() ? TARNWICK_PROGRAM : chosen;
}

bool ProgramIsWindows() {
  const std::string program = ProgramPath();
  // The size test keeps compare from being asked for four bytes of a shorter name. The match is
  // case-sensitive, so "x.exe" counts and "X.EXE" does not.
  return program.size() >= 4 && program.compare(program.size() - 4, 4, ".exe") == 0;
}

std::string WindowsToolPath(const std::string& name) {
  const std::string folder = Environment("TARNWICK_E2E_WINDOWS_TOOLS");
  if (folder.empty()) {
    throw std::runtime_error("TARNWICK_E2E_WINDOWS_TOOLS names no folder of Windows test programs");
  }
  return (fs::path(folder) / name).string();
}

const char* LinuxOnlyChannel(std::initializer_list<Channel> channels) {
  // For the Linux program every channel can be given, so the skipping macros never skip.
  if (!ProgramIsWindows()) return nullptr;
  // The first Linux-only channel in list order decides the message; other channels fall through to
  // the default case.
  for (const Channel channel : channels) {
    switch (channel) {
      case Channel::Closed:
        return "a closed descriptor reaches a program under Wine as a disk handle";
      case Channel::DevFull:
        return "Windows has no device whose every write fails";
      case Channel::BrokenPipe:
        return "a broken Unix pipe fails with 233 under Wine, a Windows pipe with 232";
      default:
        break;
    }
  }
  return nullptr;
}

Outcome RunProgram(const Scratch& scratch, const Run& run) {
  return StartedProgram(scratch, run).Wait();
}

StartedProgram::StartedProgram(const Scratch& scratch, const Run& run)
    : ChildProcess(AsStarted(run).program, scratch.path(), AsStarted(run)) {}

HeldFile::HeldFile(const std::string& name) {
  if (!ProgramIsWindows()) {
    // windows_holder_ stays null, so the destructor leaves the release to the optional's own
    // destructor.
    flock_holder_.emplace(name);
    return;
  }
  // holder.exe runs beside the file, so that the name needs no translation to a Windows path; it
  // says "held" once it holds the file, and lets go when its standard input ends.
  const fs::path full(name);
  // The program is named explicitly, so AsStarted keeps holder.exe, which becomes Wine's first
  // argument. The Pipe input stays open until the destructor closes it.
  const Run run = AsStarted({.arguments = {full.filename().string()},
                             .input_channel = Channel::Pipe,
                             .program = WindowsToolPath("holder.exe"),
                             .timeout_seconds = 600});
  windows_holder_ =
      std::make_unique<platform_testing::ChildProcess>(run.program, full.parent_path(), run);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The output must equal "held\n" exactly, so any other text keeps the loop going until the
  // holder ends or 20 seconds pass, and then it throws.
  while (windows_holder_->OutputSoFar() != "held\n") {
    if (windows_holder_->HasEnded() || std::chrono::steady_clock::now() > give_up) {
      throw std::runtime_error("could not hold " + name);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// holder.exe closes the file before its process ends: once it has been waited for, the file is
// free.
HeldFile::~HeldFile() {
  if (windows_holder_ == nullptr) return;
  // Closing the input first is what makes the holder let go; only then can Wait return.
  windows_holder_->CloseInput();
  windows_holder_->Wait();
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  // Every line gets CR LF, the last one included; an empty list gives an empty string.
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // A final "\n" adds no empty line: "a\r\nb" gives {"a", "b"}, "\n\n" gives {"", ""} and "" gives
  // nothing.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // Only one CR directly before the LF is dropped; a CR anywhere else stays in the line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

std::string ReportHead(const std::string& module) {
  std::string name;
  for (const char byte : module) {
    // Regular-expression characters are escaped, so "Tarnwick.exe" becomes "Tarnwick\.exe" and its
    // dot matches only a dot.
    if (std::string_view("\\^$.|?*+()[]{}").find(byte) != std::string_view::npos) name += '\\';
    name += byte;
  }
  return "Exception IoFailure in module " + name + " at ([0-9A-F]{8})\\.\r\n";
}

std::optional<uint64_t> ReportedOffset(const std::string& report, const std::string& module) {
  std::smatch match;
  // regex_search finds the head anywhere in the text and takes the first match, for example after
  // a help screen on shared output.
  if (!std::regex_search(report, match, std::regex(ReportHead(module)))) return std::nullopt;
  // Eight hexadecimal digits always fit in 64 bits: "0040A1F0" gives 0x40A1F0.
  return std::stoull(match[1].str(), nullptr, 16);
}

std::string HelpScreen() {
  return Lines({
      "",
      "Patches any file. To create a patch data, you must define a text document with structure "
      "like this:",
      "",
      "{Size of target file}",
      "{First offset for patch}",
      "{First filename} (with actually data to be written on <First offset>)",
      "{Second offset}",
      "{Second filename}",
      ". . .",
      "",
      "It means that Tarnwick will read that TXT and write all indicated files to target file "
      "with specified offsets.",
      "If any (<offset>+size of <filename>) exceeds <size of target file> than that action is "
      "ignored.",
      "Also if <filename> does not exists. But reading error may terminate program!",
      "If <size of target file> is different from real size of patching file, than all operation "
      "are aborted.",
      "Usage: Just drag-and-drop target file to this program! In this case TXT will be "
      "interpreted as (<Tarnwick real filename>+.txt)",
      "But if you wish to change name of list, you must use second command line parameter:",
      "Tarnwick.exe <Target file> <TXT list file>",
      "If you specify any third parameter, patch will be <reverse> and will write to its files "
      "rather then read from.",
  });
}

std::string CopyProgram(const Scratch& scratch, const std::string& name) {
  const fs::path full = scratch.path() / name;
  fs::create_directories(full.parent_path());
  // Overwriting lets a case copy the program under a name it has already used.
  fs::copy_file(ProgramPath(), full, fs::copy_options::overwrite_existing);
  // The mode is rwxr-xr-x, so runs as another user can still start the copy.
  fs::permissions(full, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  return full.string();
}

BlockFillingRun WriteBlockFillingRun(const Scratch& scratch) {
  BlockFillingRun run = {std::string(300, 'T'), "300\n"};
  // Offsets 0, 2, ..., 14 place the two-byte fix.bin eight times, covering bytes 0 to 15 without
  // gaps, within the 300 bytes the list declares.
  for (int offset = 0; offset < 16; offset += 2) run.list += std::to_string(offset) + "\nfix.bin\n";
  scratch.Write("target.dat", run.target);
  scratch.Write("list.txt", run.list);
  scratch.Write("fix.bin", "AB");
  return run;
}

void ExpectUnchangedOutside(const std::string& before, const std::string& after,
                            const std::vector<ByteRange>& ranges) {
  // A length change is reported, but the common part is still compared.
  EXPECT_EQ(after.size(), before.size()) << "the file's length changed";
  const size_t common = std::min(before.size(), after.size());
  for (size_t i = 0; i < common; ++i) {
    const auto position = static_cast<int64_t>(i);
    const bool inside = std::any_of(ranges.begin(), ranges.end(), [&](const ByteRange& range) {
      // Ranges are half-open: {16, 4} covers positions 16 to 19. Comparing position - offset with
      // length avoids adding offset and length together.
      return position >= range.offset && position - range.offset < range.length;
    });
    if (!inside && before[i] != after[i]) {
      // Only the first changed byte is named, and the check stops there.
      ADD_FAILURE() << "byte " << i << " outside the patched ranges changed";
      return;
    }
  }
}

}  // namespace tarnwick::e2e
