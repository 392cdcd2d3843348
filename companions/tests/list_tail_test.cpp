// Where a Ctrl-Z cuts a list short, counted in the reader's lines.

#include "companions/check/list_tail.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "tests/support/scratch_folder.h"

namespace tarnwick::companions {
namespace {

using namespace std::string_literals;

struct CutRow {
  const char* name;
  std::string list;
  std::optional<int64_t> line;  // none: nothing is cut off
  int64_t bytes_after = 0;
};

void PrintTo(const CutRow& row, std::ostream* out) { *out << row.name; }

class CutRows : public ::testing::TestWithParam<CutRow> {};

TEST_P(CutRows, NameTheLineAndWhatIsNeverRead) {
  const CutRow& row = GetParam();
  // FindCtrlZIn reads the list's bytes from memory; FindCtrlZ, in the next test, reads a file by
  // name.
  const std::optional<ListCutShort> cut = FindCtrlZIn(row.list);
  ASSERT_EQ(cut.has_value(), row.line.has_value());
  if (!cut) return;
  EXPECT_EQ(cut->line, *row.line);
  EXPECT_EQ(cut->bytes_after, row.bytes_after);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, CutRows,
    ::testing::Values(CutRow{"NoCtrlZ", "256\n16\nfix.bin\n", std::nullopt},
                      CutRow{"CtrlZAsTheLastByte", "256\n16\nfix.bin\n\x1a", std::nullopt},
                      CutRow{"CtrlZOnTheSizeLine",
                             "25\x1a"
                             "6\n",
                             1, 2},
                      CutRow{"CtrlZAtTheStartOfALine",
                             "256\r\n16\r\nfix.bin\r\n\x1a"
                             "20\r\n",
                             4, 4},
                      CutRow{"LoneCarriageReturnsEndNoLine", "256\r16\rfix.bin\x1a\n", 1, 1},
                      CutRow{"OnlyTheFirstCtrlZCounts", "256\n\x1a\n\x1a\n", 2, 3}),
    [](const auto& row_info) { return std::string(row_info.param.name); });

TEST(FindCtrlZ, ReadsTheFileAgainPastItsFirstChunks) {
  test_support::ScratchFolder scratch;
  std::string list = "256\n";
  while (list.size() < 200000) list += "16\nfix.bin\n";
  const int64_t lines_before = 1 + static_cast<int64_t>((list.size() - 4) / 11 * 2);
  list +=
      "\x1a"
      "tail\n";
  const std::optional<ListCutShort> cut = FindCtrlZ(scratch.Write("list.txt", list));
  ASSERT_TRUE(cut.has_value());
  EXPECT_EQ(cut->line, lines_before + 1);
  EXPECT_EQ(cut->bytes_after, 5);
  // A file that does not exist gives no cut.
  EXPECT_FALSE(FindCtrlZ(scratch / "none.txt").has_value());
}

}  // namespace
}  // namespace tarnwick::companions
