/*
 * Checks that SystemErrorText gives the C library's own description of an error number. Four errno
 * values are each checked against an exact sentence, and an unknown number against any non-empty
 * text. The rows run as a value-parameterized suite, each test named after its row.
 */
#include <errno.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "tests/support/row_names.h"

namespace tarnwick::platform {
namespace {

struct ErrorTextRow {
  const char* name;
  int error;
  const char* text;
};

using tarnwick::test_support::PrintTo;

class SystemErrorTextRows : public testing::TestWithParam<ErrorTextRow> {};

// The words a user needs, where the companions once showed "I/O error 30".
TEST_P(SystemErrorTextRows, AreTheSystemsOwnWords) {
  EXPECT_EQ(SystemErrorText(GetParam().error), GetParam().text);
}

// The expected strings are compared exactly, so they hold only for a C library that words these
// four errors this way.
INSTANTIATE_TEST_SUITE_P(Errors, SystemErrorTextRows,
                         testing::Values(ErrorTextRow{"EROFS", EROFS, "Read-only file system"},
                                         ErrorTextRow{"EAGAIN", EAGAIN,
                                                      "Resource temporarily unavailable"},
                                         ErrorTextRow{"EPIPE", EPIPE, "Broken pipe"},
                                         ErrorTextRow{"ENOSPC", ENOSPC, "No space left on device"}),
                         tarnwick::test_support::RowName());

TEST(SystemErrorText, OfAnUnknownNumberStillSaysSomething) {
  EXPECT_FALSE(SystemErrorText(99999).empty());
}

}  // namespace
}  // namespace tarnwick::platform
