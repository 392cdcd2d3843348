// The checksum file of a set from outside: tarnwick-make writes one that sha256sum -c accepts,
// and tarnwick-check names each file of a damaged set and says so before it judges any entry.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/companions/companion_runs.h"
#include "tests/e2e/harness.h"
#include "tests/support/row_names.h"

namespace tarnwick::e2e {
namespace {

constexpr int64_t kSize = 8192;
const std::string kDamaged =
    "outcome: damaged patch: the set is not the one that was made; do not run it";

// A pair of files that differ in two stretches, made into out/fix.txt, with target.bin a copy of
// the original.
void MakeSet(const Scratch& scratch) {
  std::string original = DistinctBytes(kSize, 7);
  scratch.Write("original.bin", original);
  scratch.Write("target.bin", original);
  std::string modified = original;
  for (size_t i = 100; i < 140; ++i) modified[i] = static_cast<char>(~modified[i]);
  for (size_t i = 5000; i < 5003; ++i) modified[i] = static_cast<char>(~modified[i]);
  scratch.Write("modified.bin", modified);
  std::filesystem::create_directory(scratch.path() / "out");
  const Outcome made = RunMake(scratch, {"original.bin", "modified.bin", "out/fix.txt"});
  ASSERT_EQ(made.exit_status, 0) << made.error;
}

TEST(ChecksumFile, NamesEveryFileOfTheSetAndPassesSha256sum) {
  Scratch scratch;
  MakeSet(scratch);
  const std::vector<std::string> lines = SplitLines(scratch.Read("out/fix.sha256"));
  std::vector<std::string> names;
  for (const std::string& line : lines) names.push_back(line.substr(66));
  EXPECT_EQ(names,
            (std::vector<std::string>{"fix.txt", "fix/0001.bin", "fix/0002.bin", "fix.undo.txt",
                                      "fix.undo/0001.bin", "fix.undo/0002.bin"}));
  EXPECT_EQ(scratch.Read("out/fix.sha256").find('\r'), std::string::npos);
  const std::string verify =
      "cd '" + (scratch.path() / "out").string() + "' && sha256sum --quiet -c fix.sha256";
  EXPECT_EQ(std::system(verify.c_str()), 0);

  const Outcome check = RunCheck(scratch, {"../target.bin", "fix.txt", "fix.undo.txt"}, "out");
  EXPECT_EQ(LastLine(check.output), "outcome: would patch");
  EXPECT_EQ(check.exit_status, 1);
  EXPECT_EQ(check.error, "");
}

TEST(ChecksumFile, LeavesTheUndoFilesOutUnderNoUndo) {
  Scratch scratch;
  scratch.Write("original.bin", "abcdef");
  scratch.Write("modified.bin", "abXdef");
  ASSERT_EQ(RunMake(scratch, {"--no-undo", "original.bin", "modified.bin", "fix.txt"}).exit_status,
            0);
  const std::vector<std::string> lines = SplitLines(scratch.Read("fix.sha256"));
  ASSERT_EQ(lines.size(), 2U);
  EXPECT_EQ(lines[0].substr(64), "  fix.txt");
  EXPECT_EQ(lines[1].substr(64), "  fix/0001.bin");
}

TEST(ChecksumFile, IsReplacedWithTheOldSetUnderForce) {
  Scratch scratch;
  MakeSet(scratch);
  scratch.Write("modified.bin", scratch.Read("original.bin").replace(9, 1, "!"));
  const Outcome again =
      RunMake(scratch, {"--force", "original.bin", "modified.bin", "out/fix.txt"});
  ASSERT_EQ(again.exit_status, 0) << again.error;
  EXPECT_EQ(SplitLines(scratch.Read("out/fix.sha256")).size(), 4U);  // one entry, with undo
  const Outcome check = RunCheck(scratch, {"../target.bin", "fix.txt"}, "out");
  EXPECT_EQ(check.exit_status, 1) << check.output;
}

// A set damaged after it was made, and the line that names the file.
struct DamageRow {
  const char* name;
  std::function<void(const Scratch&)> damage;
  std::vector<std::string> lines;  // before the outcome
};

using tarnwick::test_support::PrintTo;

class DamagedSetRows : public ::testing::TestWithParam<DamageRow> {};

TEST_P(DamagedSetRows, AreNamedAndStopTheCheck) {
  const DamageRow& row = GetParam();
  Scratch scratch;
  MakeSet(scratch);
  row.damage(scratch);

  const Outcome check = RunCheck(scratch, {"../target.bin", "fix.txt"}, "out");
  std::vector<std::string> expected = row.lines;
  expected.push_back(kDamaged);
  EXPECT_EQ(SplitLines(check.output), expected);
  EXPECT_EQ(check.exit_status, 2);
  EXPECT_EQ(check.error, "");

  // Without the sums the entries are judged as before: no damage is named.
  const Outcome unverified = RunCheck(scratch, {"--no-sums", "../target.bin", "fix.txt"}, "out");
  EXPECT_NE(LastLine(unverified.output), kDamaged);
}

const std::string kChanged = ": changed since the patch was made";

INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedSetRows,
    ::testing::Values(DamageRow{"AfterAReverseRun",
                                [](const Scratch& scratch) {
                                  // A third argument runs the list backwards: the target's bytes
                                  // overwrite every data file.
                                  RunTarnwick(scratch, {"../target.bin", "fix.txt", "x"}, "out");
                                },
                                {"fix/0001.bin" + kChanged, "fix/0002.bin" + kChanged}},
                      DamageRow{"DataFileTruncated",
                                [](const Scratch& scratch) {
                                  scratch.Write("out/fix/0001.bin",
                                                scratch.Read("out/fix/0001.bin").substr(1));
                                },
                                {"fix/0001.bin" + kChanged}},
                      DamageRow{
                          "DataFileReplaced",
                          [](const Scratch& scratch) { scratch.Write("out/fix/0002.bin", "xyz"); },
                          {"fix/0002.bin" + kChanged}},
                      DamageRow{"DataFileRemoved",
                                [](const Scratch& scratch) {
                                  std::filesystem::remove(scratch.path() / "out/fix/0002.bin");
                                },
                                {"fix/0002.bin: missing"}},
                      DamageRow{"ListEdited",
                                [](const Scratch& scratch) {
                                  std::string list = scratch.Read("out/fix.txt");
                                  list.replace(list.find("5000"), 4, "5001");
                                  scratch.Write("out/fix.txt", list);
                                },
                                {"fix.txt" + kChanged}},
                      DamageRow{"LineTakenOutOfTheChecksumFile",
                                [](const Scratch& scratch) {
                                  std::string sums = scratch.Read("out/fix.sha256");
                                  const size_t line = sums.find("  fix/0001.bin\n") - 64;
                                  sums.erase(line, 64 + 15);
                                  scratch.Write("out/fix.sha256", sums);
                                },
                                {"fix/0001.bin: not in fix.sha256"}}),
    tarnwick::test_support::RowName());

TEST(ChecksumFile, ItsAbsenceIsSaidAndTheSetCheckedAsBefore) {
  Scratch scratch;
  MakeSet(scratch);
  std::filesystem::remove(scratch.path() / "out/fix.sha256");
  const Outcome check = RunCheck(scratch, {"../target.bin", "fix.txt"}, "out");
  const std::vector<std::string> lines = SplitLines(check.output);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "fix.sha256: no such file; the set cannot be verified");
  EXPECT_EQ(lines.back(), "outcome: would patch");
  EXPECT_EQ(check.exit_status, 1);
}

}  // namespace
}  // namespace tarnwick::e2e
