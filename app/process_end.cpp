/*
 * Ends the process after handing over held output, dropping any pending I/O code without raising
 * it.
 */
#include "app/process_end.h"

#include "base/console.h"
#include "base/failure.h"
#include "platform/platform.h"

namespace tarnwick {

void EndProcess(int status) {
  HandOverHeldOutput();
  TakePendingIoCode();
  platform::ExitProcess(status);
}

}  // namespace tarnwick
