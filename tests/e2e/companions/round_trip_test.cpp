// The author's road over generated pairs of files: tarnwick-make, then tarnwick-check before and
// after, tarnwick itself on a copy of the original, and the undo list back to the original; and
// a file of another version, which the check names as such.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/companions/companion_runs.h"
#include "tests/e2e/harness.h"
#include "tests/support/row_names.h"

namespace tarnwick::e2e {
namespace {

constexpr int64_t kGiB = int64_t{1} << 30;
constexpr int64_t kCopyChunk = 61440;

// A stretch whose every byte differs between the original and the modified file.
struct Change {
  int64_t offset;
  int64_t length;
};

struct PairRow {
  const char* name;
  int64_t size;
  std::vector<Change> changes;
  std::vector<Change> entries;  // the entries tarnwick-make must write
  bool sparse = false;          // holes everywhere but at the changes
};

using tarnwick::test_support::PrintTo;

// Changes spread over the file, some of them close enough to merge: 2 bytes apart, the largest
// merged gap apart (64 equal bytes) and one byte further (65).
std::vector<Change> ScatteredChanges() {
  std::vector<Change> changes;
  int64_t at = 7;
  for (int i = 0; i < 120; ++i) {
    changes.push_back({at, 1 + i % 5});
    const int64_t gaps[] = {3, 65, 66, 1000, 4093};
    at += changes.back().length + gaps[i % 5];
  }
  return changes;
}

// The merge of ScatteredChanges: a gap of 64 equal bytes or less joins, 65 or more splits.
std::vector<Change> ScatteredEntries() {
  std::vector<Change> entries;
  int64_t last_end = -1000;
  for (const Change& change : ScatteredChanges()) {
    if (change.offset - last_end <= 64) {
      entries.back().length = change.offset + change.length - entries.back().offset;
    } else {
      entries.push_back(change);
    }
    last_end = change.offset + change.length;
  }
  return entries;
}

// The bytes of both versions at the changed stretches: zeros against 0xFF in sparse files,
// distinct bytes against their complement elsewhere.
class PairFiles {
 public:
  PairFiles(const Scratch& scratch, const PairRow& row) : scratch_(scratch), row_(row) {
    if (!row.sparse) original_ = DistinctBytes(static_cast<size_t>(row.size), 1);
  }

  void WriteOriginal(const std::string& name) const { WriteVersion(name, false); }
  void WriteModified(const std::string& name) const { WriteVersion(name, true); }

  // Another version of the same size: other bytes where the changes are.
  void WriteOther(const std::string& name) const {
    if (!row_.sparse) {
      scratch_.Write(name, DistinctBytes(static_cast<size_t>(row_.size), 3));
      return;
    }
    std::map<int64_t, std::string> bytes;
    for (const Change& change : row_.changes) {
      bytes[change.offset] = std::string(static_cast<size_t>(change.length), '\x55');
    }
    WriteSparse(scratch_ / name, row_.size, bytes);
  }

  // Whether the file holds the version's bytes: whole for ordinary files, around every change
  // for sparse ones (the rest is a hole that no program here writes into).
  void ExpectVersion(const std::string& name, bool modified) const {
    if (!row_.sparse) {
      EXPECT_TRUE(scratch_.Read(name) == (modified ? Modified() : original_))
          << name << " is not the " << (modified ? "modified" : "original") << " version";
      return;
    }
    EXPECT_EQ(std::filesystem::file_size(scratch_ / name), static_cast<uintmax_t>(row_.size));
    for (const Change& change : row_.changes) {
      const int64_t from = std::max<int64_t>(0, change.offset - 100);
      const int64_t to = std::min(row_.size, change.offset + change.length + 100);
      std::string expected(static_cast<size_t>(to - from), '\0');
      if (modified) {
        expected.replace(static_cast<size_t>(change.offset - from),
                         static_cast<size_t>(change.length),
                         std::string(static_cast<size_t>(change.length), '\xff'));
      }
      EXPECT_EQ(ReadAt(scratch_ / name, from, static_cast<size_t>(to - from)), expected)
          << name << " around offset " << change.offset;
    }
  }

 private:
  std::string Modified() const {
    std::string bytes = original_;
    for (const Change& change : row_.changes) {
      for (int64_t i = change.offset; i < change.offset + change.length; ++i) {
        bytes[static_cast<size_t>(i)] = static_cast<char>(~bytes[static_cast<size_t>(i)]);
      }
    }
    return bytes;
  }

  void WriteVersion(const std::string& name, bool modified) const {
    if (!row_.sparse) {
      scratch_.Write(name, modified ? Modified() : original_);
      return;
    }
    std::map<int64_t, std::string> bytes;
    if (modified) {
      for (const Change& change : row_.changes) {
        bytes[change.offset] = std::string(static_cast<size_t>(change.length), '\xff');
      }
    }
    WriteSparse(scratch_ / name, row_.size, bytes);
  }

  const Scratch& scratch_;
  const PairRow& row_;
  std::string original_;
};

// The list's entries: the offset and the data file's size of each, and the names it gives.
std::vector<Change> ListedEntries(const Scratch& scratch, const std::string& list,
                                  const std::string& folder) {
  const std::vector<std::string> lines = SplitLines(scratch.Read(list));
  std::vector<Change> entries;
  for (size_t i = 1; i + 1 < lines.size(); i += 2) {
    std::string number = std::to_string((i + 1) / 2);
    number.insert(0, number.size() < 4 ? 4 - number.size() : 0, '0');
    const std::string expected_name = folder + "/" + number + ".bin";
    EXPECT_EQ(lines[i + 1], expected_name) << list << " line " << i + 2;
    entries.push_back({std::stoll(lines[i]), static_cast<int64_t>(std::filesystem::file_size(
                                                 scratch / ("out/" + lines[i + 1])))});
  }
  return entries;
}

class RoundTripRows : public ::testing::TestWithParam<PairRow> {};

TEST_P(RoundTripRows, MakeCheckPatchCheckUndo) {
  const PairRow& row = GetParam();
  Scratch scratch;
  const PairFiles files(scratch, row);
  files.WriteOriginal("original.bin");
  files.WriteModified("modified.bin");
  std::filesystem::create_directory(scratch / "out");

  const Outcome made = RunMake(scratch, {"original.bin", "modified.bin", "out/fix.txt"});
  ASSERT_EQ(made.exit_status, 0) << made.error;
  EXPECT_EQ(made.error, "");
  const bool identical = row.entries.empty();
  EXPECT_EQ(SplitLines(made.output).front().find("no entries") != std::string::npos, identical)
      << made.output;

  // Both lists: the size line, CR LF line ends, the same offsets.
  const std::string list = scratch.Read("out/fix.txt");
  EXPECT_EQ(list.substr(0, list.find('\n') + 1), std::to_string(row.size) + "\r\n");
  EXPECT_EQ(list.find("\n\n"), std::string::npos);
  const std::vector<Change> entries = ListedEntries(scratch, "out/fix.txt", "fix");
  const std::vector<Change> undo_entries = ListedEntries(scratch, "out/fix.undo.txt", "fix.undo");
  ASSERT_EQ(entries.size(), row.entries.size());
  ASSERT_EQ(undo_entries.size(), row.entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].offset, row.entries[i].offset) << "entry " << i + 1;
    EXPECT_EQ(entries[i].length, row.entries[i].length) << "entry " << i + 1;
    EXPECT_EQ(undo_entries[i].offset, row.entries[i].offset) << "undo entry " << i + 1;
    EXPECT_EQ(undo_entries[i].length, row.entries[i].length) << "undo entry " << i + 1;
  }

  files.WriteOriginal("target.bin");
  const std::vector<std::string> check = {"../target.bin", "fix.txt", "fix.undo.txt"};
  const Outcome before = RunCheck(scratch, check, "out");
  EXPECT_EQ(LastLine(before.output),
            identical ? "outcome: already patched" : "outcome: would patch")
      << before.output;
  EXPECT_EQ(before.exit_status, identical ? 0 : 1);

  const Outcome patched = RunTarnwick(scratch, {"../target.bin", "fix.txt"}, "out");
  EXPECT_EQ(LastLine(patched.output), "Successfully patched!");
  files.ExpectVersion("target.bin", true);

  const Outcome after = RunCheck(scratch, check, "out");
  EXPECT_EQ(LastLine(after.output), "outcome: already patched") << after.output;
  EXPECT_EQ(after.exit_status, 0);
  EXPECT_EQ(after.error, "");

  const Outcome undone = RunTarnwick(scratch, {"../target.bin", "fix.undo.txt"}, "out");
  EXPECT_EQ(LastLine(undone.output), "Successfully patched!");
  files.ExpectVersion("target.bin", false);

  if (!identical) {
    files.WriteOther("other.bin");
    const Outcome other = RunCheck(scratch, {"../other.bin", "fix.txt", "fix.undo.txt"}, "out");
    EXPECT_EQ(LastLine(other.output), "outcome: not this version") << other.output;
    EXPECT_EQ(other.exit_status, 2);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, RoundTripRows,
    ::testing::Values(PairRow{"NoDifference", 5000, {}, {}},
                      PairRow{"OneByte", 5000, {{2500, 1}}, {{2500, 1}}},
                      PairRow{"FirstAndLastByte", 5000, {{0, 1}, {4999, 1}}, {{0, 1}, {4999, 1}}},
                      PairRow{"RangeAcrossTheCopyChunkBorder",
                              3 * kCopyChunk,
                              {{kCopyChunk - 10, 20}},
                              {{kCopyChunk - 10, 20}}},
                      PairRow{"LongRangeOverManyChunks",
                              1 << 20,
                              {{1000, 3 * kCopyChunk + 1}},
                              {{1000, 3 * kCopyChunk + 1}}},
                      PairRow{"ManySmallScatteredChanges", 1 << 20, ScatteredChanges(),
                              ScatteredEntries()},
                      PairRow{"SparsePairOver4GiB",
                              4 * kGiB + 4096,
                              {{0, 3}, {4 * kGiB - 1, 2}, {4 * kGiB + 4095, 1}},
                              {{0, 3}, {4 * kGiB - 1, 2}, {4 * kGiB + 4095, 1}},
                              true}),
    tarnwick::test_support::RowName());

}  // namespace
}  // namespace tarnwick::e2e
