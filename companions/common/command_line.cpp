/*
 * Turns a companion program's argument list into a CommandLine by matching each argument in turn
 * as an operand, the "--" end marker or an option, with the make's options accepted only when the
 * caller asks for them. MostEntries checks the number given to --max-entries, RequireOperands
 * checks the operand count afterwards, and both report through UsageFailure.
 */
#include "companions/common/command_line.h"

namespace tarnwick::companions {

UsageFailure::UsageFailure(std::string message)
    : Failure("UsageFailure", std::move(message), CallerLocation()) {}

namespace {

constexpr std::string_view kMaxEntries = "--max-entries";

int64_t MostEntries(const std::string& text) {
  int64_t n = 0;
  for (const char c : text) {
    const int digit = c - '0';
    // The bound is tested before multiplying, so a value past INT64_MAX such as
    // 9223372036854775808 gives -1 instead of wrapping; any non-digit also gives -1.
    if (digit < 0 || digit > 9 || n > (INT64_MAX - digit) / 10) {
      n = -1;
      break;
    }
    n = n * 10 + digit;
  }
  // Empty text and "0" both leave n at 0, and every refusal leaves -1, so this one test catches
  // them all.
  if (text.empty() || n < 1) {
    throw UsageFailure("--max-entries takes a whole number from 1, not \"" + text + "\"");
  }
  return n;
}

}  // namespace

CommandLine ReadCommandLine(const std::vector<std::string>& arguments, bool takes_make_options) {
  CommandLine line;
  bool options_ended = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (options_ended || argument == "-" || !argument.starts_with('-')) {
      line.operands.push_back(argument);
    } else if (argument == "--") {
      options_ended = true;
    } else if (argument == "--help" || argument == "-h") {
      line.help = true;
    } else if (argument == "--version") {
      line.version = true;
    } else if (takes_make_options && (argument == "--force" || argument == "-f")) {
      line.force = true;
    } else if (takes_make_options && argument == "--no-undo") {
      line.no_undo = true;
    } else if (!takes_make_options && argument == "--no-sums") {
      line.no_sums = true;
    } else if (takes_make_options && argument == kMaxEntries) {
      // The next argument is taken as the number even when it starts with a dash, and ++i keeps
      // the loop from reading it again as an option.
      if (i + 1 == arguments.size()) throw UsageFailure("--max-entries takes a number");
      line.max_entries = MostEntries(arguments[++i]);
    } else if (takes_make_options && argument.starts_with(std::string(kMaxEntries) + "=")) {
      line.max_entries = MostEntries(argument.substr(kMaxEntries.size() + 1));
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
