#pragma once

// Runs the built program as a separate process in a scratch folder, with chosen standard input,
// output and error, and gives back its bytes, its exit status and the files around it.

#include <cstdint>
#include <filesystem>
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
using platform_testing::HeldFile;
using platform_testing::IsInExecutableCode;
using platform_testing::kAddressSanitizerStatus;
using platform_testing::kUndefinedBehaviorStatus;
using platform_testing::MakeFifo;
using platform_testing::Outcome;
using platform_testing::Run;
using platform_testing::SpaceOf;

// The built program's full name.
std::string ProgramPath();

// Runs the program in the scratch folder and waits for its end.
Outcome RunProgram(const Scratch& scratch, const Run& run);

// The program (the built one unless the run names another) started in the scratch folder, running
// on while the caller does other things; see platform_testing::ChildProcess.
class StartedProgram : public platform_testing::ChildProcess {
 public:
  StartedProgram(const Scratch& scratch, const Run& run);
};

// CR LF after each line, as the program writes its messages.
std::string Lines(const std::vector<std::string>& lines);

// The help screen that the program writes when it has no arguments: 18 lines, each with CR LF.
std::string HelpScreen();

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
