/*
 * Starts tarnwick-make: prepares the process, gathers its arguments and runs the make, where an
 * escaping failure gives status 1.
 */
#include "companions/common/companion_process.h"
#include "companions/make/make_program.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  using namespace tarnwick;
  platform::PrepareProcess();
  const std::vector<std::string> arguments = platform::ProgramArguments(argc, argv);
  companions::RunCompanion("tarnwick-make", 1, [&] { return companions::RunMake(arguments); });
}
