/*
 * Wraps a companion program's body so that any exception escaping it becomes one error line and a
 * fixed status, then ends the process with whatever status came out. Held standard output is
 * handed over before the error line, and a body that succeeded still ends in trouble if that
 * output cannot be written.
 */
#include "companions/common/companion_process.h"

#include <new>
#include <string>

#include "base/console.h"
#include "base/failure.h"
#include "companions/common/command_line.h"
#include "companions/common/messages.h"
#include "platform/platform.h"
#include "tarnwick_version.h"

namespace tarnwick::companions {
namespace {

int ReportFailure(std::string_view program, int trouble_status, const std::string& text) {
  HandOverHeldOutput();
  TakePendingIoCode();  // standard output that failed has nothing more to say
  WriteErrorLine(program, text);
  return trouble_status;
}

int RunBody(std::string_view program, int trouble_status, const std::function<int()>& body) {
  try {
    const int status = body();
    // Output is handed over and checked inside the try, so a write that failed after the body
    // returned still reaches the handlers below.
    HandOverHeldOutput();
    CheckIo();
    return status;
  } catch (const UsageFailure& failure) {
    return ReportFailure(program, trouble_status,
                         failure.message() + " (" + std::string(program) + " --help tells more)");
  } catch (const IoFailure& failure) {
    // Every failure about a file is raised with its name; a bare one is about standard output.
    return ReportFailure(program, trouble_status,
                         "standard output: " + SystemMessage(failure.code()));
  } catch (const Failure& failure) {
    return ReportFailure(program, trouble_status, failure.message());
  } catch (const std::bad_alloc&) {
    return ReportFailure(program, trouble_status, "out of memory");
  } catch (const std::exception& failure) {
    return ReportFailure(program, trouble_status, failure.what());
  }
}

}  // namespace

void RunCompanion(std::string_view program, int trouble_status, const std::function<int()>& body) {
  platform::ExitProcess(RunBody(program, trouble_status, body));
}

void WriteVersion(std::string_view program) {
  WriteMessage(std::string(program) + " (Tarnwick) " + std::string(kVersion));
}

}  // namespace tarnwick::companions
