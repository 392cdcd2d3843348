/*
 * Entry point: prepares the process, converts the arguments and runs RunCheck inside RunCompanion
 * under the program's name.
 */
#include "companions/check/check_program.h"
#include "companions/common/companion_process.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  using namespace tarnwick;
  platform::PrepareProcess();
  const std::vector<std::string> arguments = platform::ProgramArguments(argc, argv);
  companions::RunCompanion("tarnwick-check", 2, [&] { return companions::RunCheck(arguments); });
}
