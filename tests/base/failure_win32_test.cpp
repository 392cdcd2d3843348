// The words of an input/output failure on Windows: the runtime's table of error numbers, which
// differs from the POSIX one (tests/base/failure_posix_test.cpp).

#include <gtest/gtest.h>

#include <utility>

#include "base/failure.h"
#include "platform/platform.h"

namespace tarnwick {
namespace {

using platform::ShortReadError;
using platform::ShortWriteError;

// What a user reads for a Windows error number: the runtime's table by number, where the same
// numbers mean other things on Linux (5 is an I/O error there, 101 a network one).
TEST(IoFailureMessage, FollowsTheRuntimesTableByNumber) {
  const std::pair<int, const char*> rows[] = {
      {2, "File not found"},
      {3, "Invalid filename"},
      {4, "Too many open files"},
      {5, "File access denied"},
      {100, "Read beyond end of file"},
      {101, "Disk full"},
      {106, "Invalid numeric input"},
      // Windows' own numbers for a sharing violation, a full disk, a bad name and a pipe
      // without reader are no entries of the table: they are shown as numbers.
      {32, "I/O error 32"},
      {112, "I/O error 112"},
      {123, "I/O error 123"},
      {232, "I/O error 232"}};
  for (const auto& [code, message] : rows) EXPECT_EQ(IoFailureMessage(code), message) << code;
  EXPECT_EQ(ShortReadError(), 100);
  EXPECT_EQ(ShortWriteError(), 101);
}

}  // namespace
}  // namespace tarnwick
