// When the progress line shows, and what it says.

#include "companions/make/progress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace tarnwick::companions {
namespace {

// Tests when a progress line is shown, which is only on a terminal and for work of at least
// kLongWork, and how ProgressText spells whole percents and MiB counts.
TEST(ShowsProgress, OnlyForLongWorkOnATerminal) {
  EXPECT_TRUE(ShowsProgress(true, kLongWork));
  EXPECT_FALSE(ShowsProgress(true, kLongWork - 1));
  EXPECT_FALSE(ShowsProgress(false, int64_t{1} << 40));
}

TEST(ProgressText, CountsWholePercentsAndMiB) {
  const int64_t total = int64_t{1} << 30;
  EXPECT_EQ(ProgressText("p", "comparing", 0, total), "p: comparing 0% (0 of 1024 MiB)");
  EXPECT_EQ(ProgressText("p", "comparing", total / 2, total), "p: comparing 50% (512 of 1024 MiB)");
  // 2^30 bytes is 1024 MiB; one byte short gives 99% and 1023 MiB, so both counts round down.
  EXPECT_EQ(ProgressText("p", "comparing", total - 1, total),
            "p: comparing 99% (1023 of 1024 MiB)");
  EXPECT_EQ(ProgressText("p", "comparing", total, total), "p: comparing 100% (1024 of 1024 MiB)");
}

TEST(ProgressText, DoesNotOverflowNearTheTopOfTheRange) {
  const int64_t total = std::numeric_limits<int64_t>::max();
  EXPECT_EQ(ProgressText("p", "x", total, total).substr(0, 9), "p: x 100%");
}

}  // namespace
}  // namespace tarnwick::companions
