// tarnwick-check with the fault plan of the platform's fault tests (fault_plan.h): the same
// program as the real one, except that the system calls of the platform layer fail, or the
// process is interrupted, at the calls that a test chooses.

#include "companions/check/check_program.h"
#include "companions/common/companion_process.h"
#include "platform/platform.h"
#include "platform/testing/fault/fault_plan.h"

int main(int argc, char** argv) {
  using namespace tarnwick;
  fault::InstallFaultPlan();
  platform::PrepareProcess();
  const std::vector<std::string> arguments = platform::ProgramArguments(argc, argv);
  companions::RunCompanion("tarnwick-check", 2, [&] { return companions::RunCheck(arguments); });
}
