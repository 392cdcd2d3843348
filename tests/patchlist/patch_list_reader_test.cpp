// The patch list reader on real files in a scratch folder: the lines it yields as the patch run
// consumes them, and an absent list. Its reads, its hold on the file and its failures are watched
// through the POSIX call table in tests/patchlist/patch_list_reader_posix_test.cpp.

#include "patchlist/patch_list_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "base/failure.h"
#include "tests/support/patch_list_rows.h"
#include "tests/support/row_names.h"
#include "tests/support/scratch_folder.h"

namespace tarnwick {
namespace {

using test_support::ScratchFolder;

class ReaderLines : public ::testing::TestWithParam<test_support::LinesRow> {};

TEST_P(ReaderLines, YieldsTheLinesWithinTheData) {
  const test_support::LinesRow& row = GetParam();
  ScratchFolder scratch;
  const std::string list = scratch.Write("list.txt", row.bytes);
  PatchListReader reader;
  reader.OpenList(list);

  EXPECT_EQ(test_support::ReadAsTheRunDoes(reader), row.lines);
  test_support::ExpectTheEndStaysMet(reader);
  reader.CloseList();
  EXPECT_EQ(PendingIoCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Lists, ReaderLines, ::testing::ValuesIn(test_support::LinesRows()),
                         tarnwick::test_support::RowName());

TEST(ReaderOpen, AbsentListIsFileNotFound) {
  ScratchFolder scratch;
  PatchListReader reader;
  try {
    reader.OpenList(scratch / "absent.txt");
    ADD_FAILURE() << "opened an absent list";
  } catch (const IoFailure& failure) {
    EXPECT_EQ(failure.code(), ENOENT);
    EXPECT_EQ(failure.message(), "File not found");
  }
  EXPECT_EQ(PendingIoCode(), 0);
  EXPECT_FALSE(std::filesystem::exists(scratch / "absent.txt"));
}

}  // namespace
}  // namespace tarnwick
