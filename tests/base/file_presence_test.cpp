// The existence test, on real names in a scratch folder. Devices, FIFOs, the bytes and case of
// names and the system's limits on names are in tests/base/file_presence_posix_test.cpp.

#include "base/file_presence.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "tests/support/presence_folder.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

using test_support::FilePresenceTest;

TEST_F(FilePresenceTest, FilesAndOtherNonFoldersArePresent) {
  EXPECT_TRUE(FileIsPresent(In("game.dat")));
  EXPECT_TRUE(FileIsPresent(In("empty.bin")));
}

TEST_F(FilePresenceTest, FoldersAreNotPresent) {
  EXPECT_FALSE(FileIsPresent(In("folder")));
  EXPECT_FALSE(FileIsPresent(In("folder/")));
  EXPECT_FALSE(FileIsPresent("/"));
}

TEST_F(FilePresenceTest, AbsentNamesAreNotPresent) {
  EXPECT_FALSE(FileIsPresent(In("missing.dat")));
  EXPECT_FALSE(FileIsPresent(In("missing/game.dat")));
  // A file on the way where a folder should be.
  EXPECT_FALSE(FileIsPresent(In("game.dat/x")));
  EXPECT_FALSE(FileIsPresent(""));
}

TEST_F(FilePresenceTest, SymbolicLinksAreFollowed) {
  std::error_code no_link;
  fs::create_symlink(In("game.dat"), In("to-file"), no_link);
  if (no_link)
    GTEST_SKIP() << "this process cannot make symbolic links here: " << no_link.message();
  fs::create_symlink(In("folder"), In("to-folder"));
  fs::create_symlink(In("gone.dat"), In("dangling"));
  EXPECT_TRUE(FileIsPresent(In("to-file")));
  EXPECT_FALSE(FileIsPresent(In("to-folder")));
  EXPECT_FALSE(FileIsPresent(In("dangling")));
}

TEST_F(FilePresenceTest, NamesAreTakenAsTheyAre) {
  std::ofstream(folder_ / " spaced.dat", std::ios::binary) << "x";
  EXPECT_TRUE(FileIsPresent(In(" spaced.dat")));
  EXPECT_FALSE(FileIsPresent(In("spaced.dat")));
}

TEST_F(FilePresenceTest, ANameHoldingByteZeroIsNotPresent) {
  // Cut short at the byte 0, the name would designate game.dat.
  EXPECT_FALSE(FileIsPresent(In("game.dat") + std::string("\0.bak", 5)));
  EXPECT_FALSE(FileIsPresent(In("game.dat") + std::string(1, '\0')));
}

TEST_F(FilePresenceTest, TheTestChangesNothing) {
  const auto before = fs::last_write_time(folder_ / "game.dat");
  EXPECT_TRUE(FileIsPresent(In("game.dat")));
  EXPECT_FALSE(FileIsPresent(In("missing.dat")));
  EXPECT_FALSE(fs::exists(folder_ / "missing.dat"));
  EXPECT_EQ(fs::file_size(folder_ / "game.dat"), 10u);
  EXPECT_EQ(fs::last_write_time(folder_ / "game.dat"), before);
}

}  // namespace
}  // namespace tarnwick
