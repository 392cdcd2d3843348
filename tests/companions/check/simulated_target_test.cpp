// The target as a run would leave it, told from where each written range's bytes come from:
// overlapping writes, the pieces that they leave, and whether the end differs from the start.

#include "companions/check/simulated_target.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/row_names.h"
#include "tests/support/scratch_folder.h"

namespace tarnwick::companions {
namespace {

using test_support::ScratchFolder;

// A target of "0123456789" and the writes of a list, applied to the simulation and, beside it,
// to a copy of the bytes in memory: the two must tell the same bytes everywhere.
class Simulation {
 public:
  Simulation()
      : target_file_(BinaryFile::OpenSharedForReading(scratch_.Write("target.bin", kTarget))),
        simulated_(target_file_) {}

  void Write(int64_t offset, const std::string& bytes) {
    // Appended piece by piece: at -O3, GCC 12 takes "d" + text for a copy that may overlap
    // itself (-Wrestrict).
    std::string file = "d";
    file.append(std::to_string(count_++)).append(".bin");
    const std::string name = scratch_.Write(file, bytes);
    BinaryFile data = BinaryFile::OpenSharedForReading(name);
    BinaryFile* const candidate[] = {&data};
    bool untouched = false;
    const bool same =
        simulated_.Match(offset, candidate, static_cast<int64_t>(bytes.size()), untouched)[0];
    EXPECT_EQ(same, expected_.substr(static_cast<size_t>(offset), bytes.size()) == bytes)
        << "at " << offset;
    if (!same) {
      simulated_.RecordWrite(offset, static_cast<int64_t>(bytes.size()), name, untouched);
    }
    expected_.replace(static_cast<size_t>(offset), bytes.size(), bytes);
  }

  // Every stretch of the simulated target against the bytes in memory.
  void ExpectEveryStretchAsInMemory() {
    for (int64_t offset = 0; offset < 10; ++offset) {
      for (int64_t n = 1; offset + n <= 10; ++n) {
        const std::string bytes =
            expected_.substr(static_cast<size_t>(offset), static_cast<size_t>(n));
        const std::string name = scratch_.Write("probe.bin", bytes);
        BinaryFile probe = BinaryFile::OpenSharedForReading(name);
        BinaryFile* const candidate[] = {&probe};
        bool untouched = false;
        EXPECT_TRUE(simulated_.Match(offset, candidate, n, untouched)[0])
            << offset << "+" << n << " should read " << bytes;
        probe.Close();
      }
    }
  }

  bool EndsChanged() { return simulated_.EndsChanged(); }
  bool InMemoryChanged() const { return expected_ != kTarget; }

 private:
  static constexpr const char* kTarget = "0123456789";
  ScratchFolder scratch_;
  BinaryFile target_file_;
  SimulatedTarget simulated_;
  std::string expected_ = kTarget;
  int count_ = 0;
};

struct WritesRow {
  const char* name;
  std::vector<std::pair<int64_t, std::string>> writes;
  bool ends_changed;
};

using tarnwick::test_support::PrintTo;

class WritesRows : public ::testing::TestWithParam<WritesRow> {};

TEST_P(WritesRows, TellTheBytesTheRunWouldLeave) {
  const WritesRow& row = GetParam();
  Simulation simulation;
  for (const auto& [offset, bytes] : row.writes) simulation.Write(offset, bytes);
  simulation.ExpectEveryStretchAsInMemory();
  EXPECT_EQ(simulation.InMemoryChanged(), row.ends_changed);
  EXPECT_EQ(simulation.EndsChanged(), row.ends_changed);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, WritesRows,
    ::testing::Values(
        WritesRow{"NoWrites", {}, false}, WritesRow{"OneChange", {{2, "ab"}}, true},
        WritesRow{"ApartNeverOverlapping", {{0, "a"}, {4, "bc"}, {8, "d"}}, true},
        WritesRow{"SameBytesAsTheTarget", {{3, "34"}}, false},
        WritesRow{"LaterEntryRestores", {{2, "ab"}, {2, "23"}}, false},
        WritesRow{"RestoredInTwoPieces", {{2, "abcd"}, {2, "23"}, {4, "45"}}, false},
        WritesRow{"PartlyRestored", {{2, "abcd"}, {3, "3"}}, true},
        WritesRow{"InsideAnEarlierWrite", {{1, "abcdef"}, {3, "xy"}}, true},
        WritesRow{"CoversTwoEarlierWrites", {{1, "ab"}, {5, "cd"}, {0, "0123456"}}, false},
        WritesRow{"StraddlesTheEdgeOfAnEarlierOne", {{2, "abc"}, {4, "Z5"}, {2, "23"}}, true},
        WritesRow{"ChainOfOverlaps",
                  {{0, "aaaa"}, {2, "bbbb"}, {4, "cccc"}, {0, "0123"}, {4, "456"}},
                  true},
        WritesRow{
            "ChainUndoneWhole", {{0, "aaaa"}, {2, "bbbb"}, {4, "cccc"}, {0, "01234567"}}, false}),
    tarnwick::test_support::RowName());

}  // namespace
}  // namespace tarnwick::companions
