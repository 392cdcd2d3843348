#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"

namespace tarnwick::companions {

// A command line that asks for something the program does not do; shown with a pointer to
// --help.
class UsageFailure : public Failure {
 public:
  explicit UsageFailure(std::string message);
};

// The options and operands of a companion program's command line.
struct CommandLine {
  bool help = false;
  bool version = false;
  // The make's own options.
  bool force = false;
  bool no_undo = false;
  bool no_sums = false;  // the check's: the set's checksum file is not read
  std::optional<int64_t> max_entries;
  std::vector<std::string> operands;
};

// Reads the arguments (the program's own name left out). Options: --help (-h), --version, and,
// where `takes_make_options`, --force (-f), --no-undo and --max-entries N (or --max-entries=N, N
// a whole number from 1); they may stand anywhere, and "--" makes every later argument an
// operand, so that a file whose name starts with a dash can be named. A lone "-" is an operand.
// Raises UsageFailure for any other argument that starts with a dash.
CommandLine ReadCommandLine(const std::vector<std::string>& arguments, bool takes_make_options);

// Raises UsageFailure unless the operands number between `least` and `most`; `synopsis` names
// them ("ORIGINAL MODIFIED LIST").
void RequireOperands(const CommandLine& line, size_t least, size_t most, std::string_view synopsis);

}  // namespace tarnwick::companions
