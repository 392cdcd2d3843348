#pragma once

// The scratch folder that the existence test's tests look into: a file with bytes, an empty file
// and a folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/scratch_folder.h"

namespace tarnwick::test_support {

class FilePresenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(folder_ / "game.dat", std::ios::binary) << "0123456789";
    std::ofstream(folder_ / "empty.bin", std::ios::binary);
    std::filesystem::create_directory(folder_ / "folder");
  }

  std::string In(const std::string& name) const { return (folder_ / name).string(); }

  ScratchFolder scratch_;
  const std::filesystem::path& folder_ = scratch_.path();
};

}  // namespace tarnwick::test_support
