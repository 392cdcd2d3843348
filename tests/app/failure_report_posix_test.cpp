// The uncaught-failure report as the process ends: the held output goes out before it, through
// the POSIX call table, and the exit status is 1.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "app/failure_report.h"
#include "base/console.h"
#include "platform/syscalls_posix.h"
#include "platform/testing/syscalls_restored.h"

namespace tarnwick {
namespace {

// Standard output, seen by the channel as a regular file whose writes go to standard error, so
// that a death test can see the held output and the report in the order they were written.
int OutputLooksLikeAFile(int fd, struct stat* status) {
  if (fd != STDOUT_FILENO) return platform::RealSyscalls().fstat(fd, status);
  *status = {};
  status->st_mode = S_IFREG | 0644;
  return 0;
}

ssize_t OutputGoesToStandardError(int fd, const void* bytes, size_t n) {
  return platform::RealSyscalls().write(fd == STDOUT_FILENO ? STDERR_FILENO : fd, bytes, n);
}

ssize_t OutputDiskFull(int fd, const void* bytes, size_t n) {
  if (fd != STDOUT_FILENO) return platform::RealSyscalls().write(fd, bytes, n);
  errno = ENOSPC;
  return -1;
}

void ReportWithHeldOutput(ssize_t (*output_write)(int, const void*, size_t)) {
  const platform_testing::SyscallsRestored restored;
  ResetStandardOutputForTesting();
  platform::Syscalls().fstat = OutputLooksLikeAFile;
  platform::Syscalls().write = output_write;
  WriteMessage("held line");
  ReportUncaughtFailure("IoFailure", "I/O error 104",
                        reinterpret_cast<const void*>(&ReportWithHeldOutput));
}

using ReportDeathTest = ::testing::Test;

TEST_F(ReportDeathTest, HeldOutputGoesOutBeforeTheReportAndTheStatusIsOne) {
  EXPECT_EXIT(ReportWithHeldOutput(OutputGoesToStandardError), ::testing::ExitedWithCode(1),
              "^held line\r\n"
              "Exception IoFailure in module failure_report_posix_test at [0-9A-F]{8}\\.\r\n"
              "I/O error 104\\.\r\n"
              "\r\n$");
}

TEST_F(ReportDeathTest, HeldOutputThatCannotBeWrittenIsReportedInstead) {
  EXPECT_EXIT(ReportWithHeldOutput(OutputDiskFull), ::testing::ExitedWithCode(1),
              "^Exception IoFailure in module failure_report_posix_test at [0-9A-F]{8}\\.\r\n"
              "Disk full\\.\r\n"
              "\r\n$");
}

TEST_F(ReportDeathTest, WithNoOutputOpenTheReportIsAllThereIs) {
  EXPECT_EXIT(
      {
        ResetStandardOutputForTesting();
        ReportUncaughtFailure("OutOfMemory", "Out of memory", nullptr);
      },
      ::testing::ExitedWithCode(1),
      "^Exception OutOfMemory in module failure_report_posix_test at [0-9A-F]{8}\\.\r\n"
      "Out of memory\\.\r\n"
      "\r\n$");
}

}  // namespace
}  // namespace tarnwick
