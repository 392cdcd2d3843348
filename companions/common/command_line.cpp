#include "companions/common/command_line.h"

namespace tarnwick::companions {

UsageFailure::UsageFailure(std::string message)
    : Failure("UsageFailure", std::move(message), CallerLocation()) {}

CommandLine ReadCommandLine(const std::vector<std::string>& arguments, bool takes_force) {
  CommandLine line;
  bool options_ended = false;
  for (const std::string& argument : arguments) {
    if (options_ended || argument == "-" || !argument.starts_with('-')) {
      line.operands.push_back(argument);
    } else if (argument == "--") {
      options_ended = true;
    } else if (argument == "--help" || argument == "-h") {
      line.help = true;
    } else if (argument == "--version") {
      line.version = true;
    } else if (takes_force && (argument == "--force" || argument == "-f")) {
      line.force = true;
    } else {
      throw UsageFailure("unknown option " + argument);
    }
  }
  return line;
}

void RequireOperands(const CommandLine& line, size_t least, size_t most,
                     std::string_view synopsis) {
  const size_t count = line.operands.size();
  if (count >= least && count <= most) return;
  throw UsageFailure((count < least ? "too few" : "too many") + std::string(" names: ") +
                     std::to_string(count) + " given, the program takes " + std::string(synopsis));
}

}  // namespace tarnwick::companions
