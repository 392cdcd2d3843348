#pragma once

#include <functional>
#include <string_view>

namespace tarnwick::companions {

// Runs a companion program's body and ends the process with the status it returns. A failure
// that escapes the body becomes one line on standard error, "PROGRAM: message" (a usage failure
// with a pointer to --help), and the status `trouble_status`. Output that standard output still
// holds is handed over first, so that the error line follows it; output that cannot be written
// is trouble too.
[[noreturn]] void RunCompanion(std::string_view program, int trouble_status,
                               const std::function<int()>& body);

// "PROGRAM (Tarnwick) VERSION" on standard output, with the version of the build
// (tarnwick_version.h).
void WriteVersion(std::string_view program);

}  // namespace tarnwick::companions
