// The pending code that CheckIo turns into an input/output failure. The messages of the POSIX
// error numbers, and where a failure is located, are in platform/tests/failure_posix_test.cpp.

#include "base/failure.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace tarnwick {
namespace {

class CheckIoTest : public ::testing::Test {
 protected:
  void SetUp() override { TakePendingIoCode(); }
  void TearDown() override { TakePendingIoCode(); }
};

TEST_F(CheckIoTest, NothingPendingRaisesNothing) {
  EXPECT_EQ(PendingIoCode(), 0);
  EXPECT_NO_THROW(CheckIo());
  EXPECT_EQ(PendingIoCode(), 0);
}

TEST_F(CheckIoTest, RaisesThePendingCodeAndLeavesNothingBehind) {
  StorePendingIoCode(ENOSPC);
  EXPECT_EQ(PendingIoCode(), ENOSPC);
  try {
    CheckIo();
    FAIL() << "CheckIo raised nothing";
  } catch (const IoFailure& failure) {
    EXPECT_EQ(failure.code(), ENOSPC);
    EXPECT_EQ(failure.message(), IoFailureMessage(ENOSPC));
  }
  EXPECT_EQ(PendingIoCode(), 0);
  EXPECT_NO_THROW(CheckIo());
}

TEST_F(CheckIoTest, TheLaterOfTwoCodesWins) {
  StorePendingIoCode(EIO);
  StorePendingIoCode(EPIPE);
  try {
    CheckIo();
    FAIL() << "CheckIo raised nothing";
  } catch (const IoFailure& failure) {
    EXPECT_EQ(failure.code(), EPIPE);
    EXPECT_EQ(failure.message(), IoFailureMessage(EPIPE));
  }
}

TEST_F(CheckIoTest, TakingTheCodeClearsIt) {
  StorePendingIoCode(105);
  EXPECT_EQ(TakePendingIoCode(), 105);
  EXPECT_EQ(PendingIoCode(), 0);
  EXPECT_NO_THROW(CheckIo());
}

}  // namespace
}  // namespace tarnwick
