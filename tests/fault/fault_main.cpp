// tarnwick with a fault plan (fault_plan.h): the same program as the real one, except that the
// system calls of the platform layer fail as a test tells it.

#include "app/program.h"
#include "platform/testing/fault/fault_plan.h"

int main(int argc, char** argv) {
  tarnwick::fault::InstallFaultPlan();
  tarnwick::RunProgram(argc, argv);
}
