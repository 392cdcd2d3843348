#pragma once

// The lines of patch lists as the patch run takes them from the reader: rows shared by the
// reader's tests on every system and by the POSIX tests that watch its reads.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "patchlist/list_walk.h"
#include "patchlist/patch_list_reader.h"

namespace tarnwick::test_support {

constexpr char kCtrlZ = 26;

// The lines in the order the patch run takes them, through the run's own walk: the size line,
// then the two lines of each entry.
inline std::vector<std::string> ReadAsTheRunDoes(PatchListReader& reader) {
  PatchListWalk walk(reader);
  std::vector<std::string> lines = {walk.SizeLine()};
  while (lines.size() < 100000) {
    const std::optional<ListEntry> entry = walk.Next();
    if (!entry) break;
    lines.push_back(entry->offset_line);
    lines.push_back(entry->data_file_name);
  }
  return lines;
}

// Once the data has ended it stays ended: empty lines, at its end, and no failure.
inline void ExpectTheEndStaysMet(PatchListReader& reader) {
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(reader.NextLine(), "");
    EXPECT_TRUE(reader.AtEnd());
  }
}

struct LinesRow {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;  // as the run consumes them
};

// Rows show as their names in test output and in the test list.
inline void PrintTo(const LinesRow& row, std::ostream* out) { *out << row.name; }

// A number line that fills the first read exactly (127 bytes) with its line end's CR as byte 128.
inline const std::string kPaddedSize = std::string(124, '0') + "256";

inline std::string Pattern(size_t length) {
  std::string text(length, '\0');
  for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + i % 26);
  return text;
}

inline std::vector<LinesRow> LinesRows() {
  const std::string kZ(1, kCtrlZ);
  const std::string k0(1, '\0');
  const std::string kBom = "\xEF\xBB\xBF";
  const std::string name1000 = Pattern(1000);
  const std::string name5000 = Pattern(5000);
  return {
      {"LineFeeds",
       "256\n16\nfix1.bin\n0x20\nfix2.bin\n",
       {"256", "16", "fix1.bin", "0x20", "fix2.bin"}},
      {"CarriageReturnLineFeeds",
       "256\r\n16\r\nfix1.bin\r\n0x20\r\nfix2.bin\r\n",
       {"256", "16", "fix1.bin", "0x20", "fix2.bin"}},
      {"MixedLineEnds",
       "256\r\n16\nfix1.bin\r\n0x20\nfix2.bin\r\n",
       {"256", "16", "fix1.bin", "0x20", "fix2.bin"}},
      {"CrCrLfEndsALine", "256\r\r\n16\r\r\nfix.bin\r\r\n", {"256", "16", "fix.bin"}},
      {"CrRunBeforeLf", "256\r\r\r\r\n16\nfix.bin\n", {"256", "16", "fix.bin"}},
      {"LoneCrDroppedInsideALine", "40\r96\n16\nf\rix.bin\n", {"4096", "16", "fix.bin"}},
      {"LoneCrDroppedAtLineStart", "256\n\r16\nfix.bin\n", {"256", "16", "fix.bin"}},
      {"CrAsLastByteDropped", "256\n16\nfix.bin\r", {"256", "16", "fix.bin"}},
      {"CrAtByte128WithItsLfAt129",
       kPaddedSize + "\r\n16\nfix.bin\n",
       {kPaddedSize, "16", "fix.bin"}},
      {"CrAtByte128BeforeAnotherByte",
       kPaddedSize + "\r9\n16\nfix.bin\n",
       {kPaddedSize + "9", "16", "fix.bin"}},
      {"CrAtByte128AsLastByte", kPaddedSize + "\r", {kPaddedSize}},
      {"CtrlZStartsTheFirstOffsetLine", "256\n" + kZ + "16\nfix.bin\n", {"256"}},
      {"CtrlZStartsALaterOffsetLine",
       "256\n16\nfix1.bin\n" + kZ + "32\nfix2.bin\n",
       {"256", "16", "fix1.bin"}},
      {"CtrlZInsideAnOffsetLine", "256\n1" + kZ + "6\nfix.bin\n32\nfix2.bin\n", {"256", "1", ""}},
      {"CtrlZInsideANameLine", "256\n16\nfi" + kZ + "x.bin\n32\nfix2.bin\n", {"256", "16", "fi"}},
      {"CtrlZInsideTheSizeLine", "2" + kZ + "56\n16\nfix.bin\n", {"2"}},
      {"CtrlZAsLastByte", "256\n16\nfix.bin\n" + kZ, {"256", "16", "fix.bin"}},
      {"CtrlZRightAfterALineText", "256\n16\nfix.bin" + kZ, {"256", "16", "fix.bin"}},
      {"CtrlZAfterALoneCr", "256\n16\nfix.bin\r" + kZ + "\n32\nb\n", {"256", "16", "fix.bin"}},
      {"CtrlZAsFirstByte", kZ + "256\n16\nfix.bin\n", {""}},
      {"CtrlZAsByte129", kPaddedSize + "\n" + kZ + "16\nfix.bin\n", {kPaddedSize}},
      {"NoLineEndAtTheEnd", "256\n16\nfix.bin", {"256", "16", "fix.bin"}},
      {"EmptyFile", "", {""}},
      {"OnlyTheSizeLine", "256", {"256"}},
      {"OnlyTheSizeLineWithLf", "256\n", {"256"}},
      {"OnlyTheSizeLineWithCrLf", "256\r\n", {"256"}},
      {"OffsetLineWithoutNameLine", "256\n16\n", {"256", "16", ""}},
      {"OffsetLineAtTheVeryEnd", "256\n16", {"256", "16", ""}},
      {"OneTrailingBlankLine", "256\n16\nfix.bin\n\n", {"256", "16", "fix.bin", "", ""}},
      {"ThreeTrailingBlankLines",
       "256\n16\nfix.bin\r\n\r\n\n\n",
       {"256", "16", "fix.bin", "", "", "", ""}},
      {"BlankLineBetweenEntriesShiftsThePairing",
       "256\n\n16\nfix.bin\n",
       {"256", "", "16", "fix.bin", ""}},
      {"BlankSizeLine", "\n16\nfix.bin\n", {"", "16", "fix.bin"}},
      {"ThousandByteName",
       "256\n16\n" + name1000 + "\r\n32\nb\n",
       {"256", "16", name1000, "32", "b"}},
      {"LineOfManyBuffers", "256\n16\n" + name5000, {"256", "16", name5000}},
      {"ByteZeroKept",
       "25" + k0 + "6\n1" + k0 + " 6\n" + k0 + "fix" + k0 + ".bin" + k0 + "\n",
       {"25" + k0 + "6", "1" + k0 + " 6", k0 + "fix" + k0 + ".bin" + k0}},
      {"Utf8ByteOrderMarkKept", kBom + "256\n16\nfix.bin\n", {kBom + "256", "16", "fix.bin"}},
      {"NameTakenByteForByte",
       "256\n16\n  \"fix 1.bin\"\t\x7f\xff \n",
       {"256", "16", "  \"fix 1.bin\"\t\x7f\xff "}},
  };
}

}  // namespace tarnwick::test_support
