// The run's walk over a list: its entries with the numbers of their lines, and where a Ctrl-Z ends
// the list, with the bytes after it that no line shows.

#include "patchlist/list_walk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "base/read_tap.h"
#include "tests/support/row_names.h"
#include "tests/support/scratch_folder.h"

namespace tarnwick {
namespace {

using test_support::ScratchFolder;

TEST(ListWalk, NumbersEachEntryByItsOffsetLine) {
  ScratchFolder scratch;
  PatchListWalk walk;
  walk.Open(scratch.Write("list.txt", "256\r\n16\r\nfix1.bin\r\n\r\n0x20\r\nfix2.bin"));
  EXPECT_EQ(walk.SizeLine(), "256");
  std::vector<std::string> seen;
  while (const std::optional<ListEntry> entry = walk.Next()) {
    seen.push_back(std::to_string(entry->line) + " " + entry->offset_line + " " +
                   entry->data_file_name);
  }
  // The blank line shifts the pairs; the last offset line has no name line after it.
  EXPECT_EQ(seen, (std::vector<std::string>{"2 16 fix1.bin", "4  0x20", "6 fix2.bin "}));
  EXPECT_FALSE(walk.CtrlZLine().has_value());
  EXPECT_EQ(walk.CountBytesAfterCtrlZ(), 0);
  walk.Close();
}

struct CtrlZRow {
  const char* name;
  std::string list;
  std::optional<int64_t> line;  // none: no Ctrl-Z ends the list
  int64_t bytes_after = 0;
  size_t entries = 0;
};

using tarnwick::test_support::PrintTo;

class CtrlZRows : public ::testing::TestWithParam<CtrlZRow> {};

TEST_P(CtrlZRows, NameTheLineAndCountWhatIsNeverRead) {
  const CtrlZRow& row = GetParam();
  ScratchFolder scratch;
  PatchListWalk walk;
  walk.Open(scratch.Write("list.txt", row.list));
  size_t entries = 0;
  while (walk.Next()) ++entries;
  EXPECT_EQ(entries, row.entries);
  EXPECT_EQ(walk.CtrlZLine(), row.line);
  EXPECT_EQ(walk.CountBytesAfterCtrlZ(), row.bytes_after);
}

// What a tap on the list's reads is shown: each piece where it lay.
class CollectingTap final : public ReadTap {
 public:
  void Took(int64_t position, std::span<const char> bytes) override {
    EXPECT_EQ(position, static_cast<int64_t>(seen.size()));
    seen.append(bytes.data(), bytes.size());
  }
  std::string seen;
};

// Every byte of the list once and in order, those after the Ctrl-Z that the counting reads
// included: the whole list as a digest of it needs it.
TEST_P(CtrlZRows, ShowATapEveryByteOnce) {
  const CtrlZRow& row = GetParam();
  ScratchFolder scratch;
  CollectingTap tap;
  PatchListWalk walk;
  walk.TapReads(&tap);
  walk.Open(scratch.Write("list.txt", row.list));
  while (walk.Next()) {
  }
  walk.CountBytesAfterCtrlZ();
  EXPECT_EQ(tap.seen, row.list);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, CtrlZRows,
    ::testing::Values(CtrlZRow{"NoCtrlZ", "256\n16\nfix.bin\n", std::nullopt, 0, 1},
                      CtrlZRow{"CtrlZAsTheLastByte", "256\n16\nfix.bin\n\x1a", 4, 0, 1},
                      CtrlZRow{"CtrlZOnTheSizeLine",
                               "25\x1a"
                               "6\n",
                               1, 2, 0},
                      CtrlZRow{"CtrlZAtTheStartOfALine",
                               "256\r\n16\r\nfix.bin\r\n\x1a"
                               "20\r\n",
                               4, 4, 1},
                      CtrlZRow{"CtrlZInsideAnOffsetLine",
                               "256\n1\x1a"
                               "6\nfix.bin\n",
                               2, 10, 1},
                      CtrlZRow{"CtrlZInsideANameLine", "256\n16\nfi\x1ax.bin\n", 3, 6, 1},
                      CtrlZRow{"LoneCarriageReturnsEndNoLine", "256\r16\rfix.bin\x1a\n", 1, 1, 0},
                      CtrlZRow{"OnlyTheFirstCtrlZCounts", "256\n\x1a\n\x1a\n", 2, 3, 0}),
    tarnwick::test_support::RowName());

TEST(ListWalk, CountsTheBytesAfterACtrlZPastManyReads) {
  ScratchFolder scratch;
  std::string list = "256\n16\nfix.bin\n\x1a";
  const std::string tail(200000, 'x');
  PatchListWalk walk;
  walk.Open(scratch.Write("list.txt", list + tail));
  while (walk.Next()) {
  }
  EXPECT_EQ(walk.CtrlZLine(), 4);
  EXPECT_EQ(walk.CountBytesAfterCtrlZ(), static_cast<int64_t>(tail.size()));
}

}  // namespace
}  // namespace tarnwick
