#include <errno.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"

namespace tarnwick::platform {
namespace {

struct ErrorTextRow {
  int error;
  const char* text;
};

class SystemErrorTextRows : public testing::TestWithParam<ErrorTextRow> {};

// The words a user needs, where the companions once showed "I/O error 30".
TEST_P(SystemErrorTextRows, AreTheSystemsOwnWords) {
  EXPECT_EQ(SystemErrorText(GetParam().error), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, SystemErrorTextRows,
    testing::Values(ErrorTextRow{EROFS, "Read-only file system"},
                    ErrorTextRow{EAGAIN, "Resource temporarily unavailable"},
                    ErrorTextRow{EPIPE, "Broken pipe"}, ErrorTextRow{ENOSPC, "No space left on device"}),
    [](const testing::TestParamInfo<ErrorTextRow>& row) {
      return "Error" + std::to_string(row.param.error);
    });

TEST(SystemErrorText, OfAnUnknownNumberStillSaysSomething) {
  EXPECT_FALSE(SystemErrorText(99999).empty());
}

}  // namespace
}  // namespace tarnwick::platform
