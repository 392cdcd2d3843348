/*
 * Runs the front end on the process's arguments and turns any failure that escapes it into the
 * uncaught-failure report, which ends the process with status 1.
 */
#include "app/program.h"

#include <new>

#include "app/failure_report.h"
#include "app/front_end.h"
#include "app/process_end.h"
#include "base/failure.h"
#include "platform/platform.h"

namespace tarnwick {

void RunProgram(int argc, const char* const* argv) {
  platform::PrepareProcess();
  try {
    RunFrontEnd(platform::ProgramArguments(argc, argv));
  } catch (const Failure& failure) {
    ReportUncaughtFailure(failure.kind(), failure.message(), failure.location());
  } catch (const std::bad_alloc&) {
    ReportUncaughtFailure("OutOfMemory", "Out of memory", CallerLocation());
  } catch (const std::exception& failure) {
    ReportUncaughtFailure("InternalFailure", failure.what(), CallerLocation());
  }
  EndProcess(0);
}

}  // namespace tarnwick
