// The existence test on what only POSIX systems have: devices under /dev, FIFOs, names that are
// bytes in which case counts, and names longer than the system takes.

#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/file_presence.h"
#include "tests/support/presence_folder.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

using test_support::FilePresenceTest;

TEST_F(FilePresenceTest, ADeviceIsPresent) { EXPECT_TRUE(FileIsPresent("/dev/null")); }

// The name goes to the system as the bytes it is: a byte above 127 is no character to convert, and
// another case is another name.
TEST_F(FilePresenceTest, NamesAreTheirBytes) {
  std::ofstream(folder_ / "g\xe9me.dat", std::ios::binary) << "x";
  EXPECT_TRUE(FileIsPresent(In("g\xe9me.dat")));
  EXPECT_FALSE(FileIsPresent(In("GAME.DAT")));
}

TEST_F(FilePresenceTest, AFifoIsPresentAndTheTestDoesNotWaitForAWriter) {
  ASSERT_EQ(mkfifo(In("queue").c_str(), 0644), 0);
  // An open of a FIFO with no writer would wait for ever; the lookup answers at once.
  EXPECT_TRUE(FileIsPresent(In("queue")));
}

TEST_F(FilePresenceTest, ANameLongerThanTheSystemTakesIsNotPresent) {
  // Every "./" designates the same folder, so only the length keeps this name from game.dat.
  std::string name = folder_.string() + "/";
  while (name.size() <= PATH_MAX) name += "./";
  name += "game.dat";
  EXPECT_FALSE(FileIsPresent(name));
  // One component longer than any the system takes.
  EXPECT_FALSE(FileIsPresent(In(std::string(NAME_MAX + 1, 'a'))));
}

}  // namespace
}  // namespace tarnwick
