#pragma once

// Runs the built program as a separate process in a scratch folder, with chosen standard input,
// output and error, and gives back its bytes, its exit status and the files around it.

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/testing/files.h"
#include "platform/testing/process.h"
#include "tests/support/distinct_bytes.h"
#include "tests/support/scratch_folder.h"

namespace tarnwick::e2e {

using Scratch = test_support::ScratchFolder;
using platform_testing::CanRunUnprivileged;
using platform_testing::Channel;
using platform_testing::FifoWriter;
using platform_testing::FileSpace;
using platform_testing::FolderWatch;
using platform_testing::IsInExecutableCode;
using platform_testing::kAddressSanitizerStatus;
using platform_testing::kUndefinedBehaviorStatus;
using platform_testing::MakeFifo;
using platform_testing::Outcome;
using platform_testing::Run;
using platform_testing::SpaceOf;

// The program under test: the built program, or the one that the environment variable
// TARNWICK_E2E_PROGRAM names. A name ending in ".exe" is the Windows program, and then every
// program of a run (a copy of it, a Windows test program) is started through Wine.
std::string ProgramPath();
bool ProgramIsWindows();

// A Windows test program (holder.exe, launcher.exe) in the folder that TARNWICK_E2E_WINDOWS_TOOLS
// names.
std::string WindowsToolPath(const std::string& name);

// Why the Windows program cannot be given one of these channels as Windows would give it, or
// nullptr: under Wine a closed descriptor arrives as a disk handle, /dev/full does not exist for
// Windows, and a broken Unix pipe fails with 233 where a Windows pipe fails with 232. Rows about
// those channels on Windows start the program through launcher.exe.
const char* LinuxOnlyChannel(std::initializer_list<Channel> channels);

// Skip the current test, visibly, where the program under test cannot show what it is about.
#define TARNWICK_LINUX_ONLY(reason)           \
  if (!::tarnwick::e2e::ProgramIsWindows()) { \
  } else                                      \
    GTEST_SKIP() << "Linux only: " << reason
#define TARNWICK_WINDOWS_ONLY(reason)        \
  if (::tarnwick::e2e::ProgramIsWindows()) { \
  } else                                     \
    GTEST_SKIP() << "Windows only: " << reason
#define TARNWICK_LINUX_ONLY_CHANNELS(...)                                        \
  if (const char* linux_only = ::tarnwick::e2e::LinuxOnlyChannel({__VA_ARGS__}); \
      linux_only == nullptr) {                                                   \
  } else                                                                         \
    GTEST_SKIP() << "Linux only: " << linux_only

// Runs the program in the scratch folder and waits for its end.
Outcome RunProgram(const Scratch& scratch, const Run& run);

// The program (the built one unless the run names another) started in the scratch folder, running
// on while the caller does other things; see platform_testing::ChildProcess.
class StartedProgram : public platform_testing::ChildProcess {
 public:
  StartedProgram(const Scratch& scratch, const Run& run);
};

// Another process that holds FILE for exclusive use until it is destroyed: `flock -x` for the
// Linux program, holder.exe (share mode 0) for the Windows one, since under Wine a share mode
// keeps out Windows processes only.
class HeldFile {
 public:
  explicit HeldFile(const std::string& name);
  ~HeldFile();
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

 private:
  std::optional<platform_testing::HeldFile> flock_holder_;
  std::unique_ptr<platform_testing::ChildProcess> windows_holder_;
};

// CR LF after each line, as the program writes its messages.
std::string Lines(const std::vector<std::string>& lines);

// The lines of TEXT without their line ends: CR LF, as the programs write them, or LF, as in the
// files that other programs write. A last line without its end is a line too.
std::vector<std::string> SplitLines(const std::string& text);

// The help screen that the program writes when it has no arguments: 18 lines, each with CR LF.
std::string HelpScreen();

// The first line of the report that a program writes on a failure that nothing caught, as a
// regular expression whose one group is the failing point's 8 hexadecimal digits. MODULE is the
// program file's name without its folders, as it stands (no regular expression).
std::string ReportHead(const std::string& module);

// The failing point's offset as REPORT's head for MODULE gives it, or nothing where REPORT holds no
// such head.
std::optional<uint64_t> ReportedOffset(const std::string& report, const std::string& module);

// Copies the built program into the scratch folder under NAME (folders on the way are made),
// executable by every user, and returns its full name: for runs whose program must lie in a
// folder of the case's own.
std::string CopyProgram(const Scratch& scratch, const std::string& name);

using test_support::DistinctBytes;

// target.dat (300 bytes of 'T') and list.txt, whose eight entries put fix.bin ("AB") at offsets
// 0, 2, ..., 14: enough entries that their lines fill an output block, so that held lines would
// reach whatever file had taken the number of standard output.
struct BlockFillingRun {
  std::string target;
  std::string list;
};
BlockFillingRun WriteBlockFillingRun(const Scratch& scratch);

// A stretch of a file: its first byte and its length.
struct ByteRange {
  int64_t offset;
  int64_t length;
};

// Adds a test failure where `after` differs from `before` in length, or in any byte outside the
// ranges (the first such byte is named).
void ExpectUnchangedOutside(const std::string& before, const std::string& after,
                            const std::vector<ByteRange>& ranges);

}  // namespace tarnwick::e2e
