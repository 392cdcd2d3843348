// The pending code that CheckIo turns into an input/output failure. The messages of the POSIX
// error numbers, and where a failure is located, are in tests/base/failure_posix_test.cpp.

#include "base/failure.h"

#include <gtest/gtest.h>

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

// The channels' own codes are no system error on either system: their messages are the same
// text everywhere.
TEST_F(CheckIoTest, RaisesThePendingCodeAndLeavesNothingBehind) {
  StorePendingIoCode(kOutputChannelNotOpen);
  EXPECT_EQ(PendingIoCode(), kOutputChannelNotOpen);
  try {
    CheckIo();
    FAIL() << "CheckIo raised nothing";
  } catch (const IoFailure& failure) {
    EXPECT_EQ(failure.code(), 105);
    EXPECT_EQ(failure.message(), "I/O error 105");
  }
  EXPECT_EQ(PendingIoCode(), 0);
  EXPECT_NO_THROW(CheckIo());
}

TEST_F(CheckIoTest, TheLaterOfTwoCodesWins) {
  StorePendingIoCode(kOutputChannelNotOpen);
  StorePendingIoCode(kInputChannelNotOpen);
  try {
    CheckIo();
    FAIL() << "CheckIo raised nothing";
  } catch (const IoFailure& failure) {
    EXPECT_EQ(failure.code(), 104);
    EXPECT_EQ(failure.message(), "I/O error 104");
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
