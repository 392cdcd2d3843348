/*
 * Builds and writes the report for a failure that nothing caught, then ends the process with
 * status 1. Output still held for standard output is handed over first, and an I/O failure pending
 * after that hand-over is reported in place of the failure passed in.
 */
#include "app/failure_report.h"

#include "app/process_end.h"
#include "base/console.h"
#include "base/failure.h"
#include "platform/platform.h"

namespace tarnwick {
namespace {

// Writes the low 32 bits as eight upper-case hex digits, filled from the right, and drops any
// higher bits: 0x1A2B gives "00001A2B" and 0x123456789 gives "23456789".
std::string EightHexDigits(uint64_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(8, '0');
  for (int i = 7; i >= 0; --i, value >>= 4) text[static_cast<size_t>(i)] = kDigits[value & 0xF];
  return text;
}

}  // namespace

std::string FormatFailureReport(const std::string& kind, const std::string& module,
                                uint64_t image_offset, const std::string& message) {
  // An empty message stays empty and gets no period. "Disk full" becomes "Disk full.", and a
  // message that already ends in a period is left as it is.
  const bool needs_period = !message.empty() && message.back() != '.';
  return "Exception " + kind + " in module " + module + " at " + EightHexDigits(image_offset) +
         ".\r\n" + message + (needs_period ? "." : "") + "\r\n";
}

void ReportUncaughtFailure(const std::string& kind, const std::string& message,
                           const void* location) {
  std::string report_kind = kind;
  std::string report_message = message;
  const void* report_location = location;
  if (StandardOutputIsOpen()) {
    HandOverHeldOutput();
    if (const int32_t code = TakePendingIoCode(); code != 0) {
      report_kind = "IoFailure";
      report_message = IoFailureMessage(code);
      report_location = CallerLocation();
    }
  }
  const std::string report = platform::ForReportConsole(
      FormatFailureReport(report_kind, platform::OwnModuleName(),
                          platform::ImageOffsetOf(report_location), report_message));
  platform::WriteStandardError(report.data(), report.size());
  platform::WriteStandardError("\r\n", 2);
  EndProcess(1);
}

}  // namespace tarnwick
