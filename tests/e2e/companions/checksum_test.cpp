// The checksum file of a set from outside: tarnwick-make writes one that sha256sum -c accepts,
// and tarnwick-check names each file of a damaged set and says so before it judges any entry.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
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

// The run would end at the first entry, whose data file is the target itself; the checksum file
// covers the entry after it all the same.
TEST(ChecksumFile, CoversTheEntriesAfterTheOneWhereTheRunWouldEnd) {
  Scratch scratch;
  scratch.Write("target.bin", "0123456789");
  scratch.Write("fix.bin", "AB");
  scratch.Write("list.txt", "10\n0\ntarget.bin\n4\nfix.bin\n");
  ASSERT_EQ(std::system(("cd '" + scratch.path().string() +
                         "' && sha256sum list.txt target.bin fix.bin > list.sha256")
                            .c_str()),
            0);
  const Outcome whole = RunCheck(scratch, {"target.bin", "list.txt"});
  EXPECT_EQ(SplitLines(whole.output),
            (std::vector<std::string>{
                "line 2: offset 0, \"target.bin\", 10 bytes: cannot be opened by the run: it is "
                "the target itself; the run would end with \"FATAL ERROR!\"",
                "line 2: the run would end here; it reads no entry after it",
                "target: 10 bytes, as the list declares",
                "outcome: cannot tell: a file the check needs cannot be read or does not pair"}));
  EXPECT_EQ(whole.exit_status, 2);

  scratch.Write("fix.bin", "AC");
  const Outcome damaged = RunCheck(scratch, {"target.bin", "list.txt"});
  EXPECT_EQ(SplitLines(damaged.output), (std::vector<std::string>{"fix.bin" + kChanged, kDamaged}));
  EXPECT_EQ(damaged.exit_status, 2);
}

// --- A list that can be read only once -----------------------------------------------------------

// One list of the set replaced by a FIFO that gives its bytes, edited or not, in two writes.
struct PipedListRow {
  const char* name;
  const char* piped;  // the list that the FIFO replaces, in out/
  std::function<std::string(std::string)> edit;
  std::vector<std::string> lines;  // before the outcome; none: the lines that the file gives
};

using test_support::PrintTo;

class PipedListRows : public ::testing::TestWithParam<PipedListRow> {};

TEST_P(PipedListRows, AreVerifiedFromTheBytesThatThePipeGives) {
  TARNWICK_LINUX_ONLY("FIFOs");
  const PipedListRow& row = GetParam();
  Scratch scratch;
  MakeSet(scratch);
  const std::vector<std::string> arguments = {"../target.bin", "fix.txt", "fix.undo.txt"};
  const Outcome from_file = RunCheck(scratch, arguments, "out");
  ASSERT_EQ(from_file.exit_status, 1) << from_file.output;

  const std::string fifo = scratch / ("out/" + std::string(row.piped));
  const std::string bytes = row.edit(scratch.Read(fifo));
  std::filesystem::remove(fifo);
  MakeFifo(fifo);
  FifoWriter writer(fifo, bytes.substr(0, bytes.size() / 2), bytes.substr(bytes.size() / 2));
  const Outcome check = RunCheck(scratch, arguments, "out");

  EXPECT_FALSE(check.timed_out);
  EXPECT_TRUE(writer.Finished());
  EXPECT_EQ(check.error, "");
  if (row.lines.empty()) {
    EXPECT_EQ(check.output, from_file.output);
    EXPECT_EQ(check.exit_status, 1);
    return;
  }
  std::vector<std::string> expected = row.lines;
  expected.push_back(kDamaged);
  EXPECT_EQ(SplitLines(check.output), expected);
  EXPECT_EQ(check.exit_status, 2);
}

std::string AsMade(std::string list) { return list; }

INSTANTIATE_TEST_SUITE_P(
    Pipes, PipedListRows,
    ::testing::Values(PipedListRow{"ListAsMade", "fix.txt", AsMade, {}},
                      PipedListRow{"ListEdited",
                                   "fix.txt",
                                   [](std::string list) {
                                     return list.replace(list.find("5000"), 4, "5001");
                                   },
                                   {"fix.txt" + kChanged}},
                      PipedListRow{"UndoListAsMade", "fix.undo.txt", AsMade, {}},
                      PipedListRow{"UndoListCutShort",
                                   "fix.undo.txt",
                                   [](std::string list) { return list.substr(0, list.size() - 1); },
                                   {"fix.undo.txt" + kChanged}}),
    test_support::RowName());

// --- One read of each file ---------------------------------------------------------------------

// How often a file was opened and how many bytes its reads gave.
struct FileReads {
  int opens = 0;
  int64_t bytes = 0;

  bool operator==(const FileReads&) const = default;
};

void PrintTo(const FileReads& reads, std::ostream* out) {
  *out << reads.opens << " opens, " << reads.bytes << " bytes";
}

// The reads of each file that a trace opens, by the name that opened it.
std::map<std::string, FileReads> ReadsByFile(const std::vector<std::string>& calls) {
  std::map<long, std::string> opened;  // by descriptor: the file last opened with it
  std::map<std::string, FileReads> reads;
  for (const std::string& call : calls) {
    const size_t result = call.rfind(" = ");  // strace pads short calls before it
    if (result == std::string::npos) continue;
    const long value = std::stol(call.substr(result + 3));
    if (call.starts_with("openat(") && value >= 0) {
      const size_t name = call.find('"') + 1;
      opened[value] = call.substr(name, call.find('"', name) - name);
      ++reads[opened[value]].opens;
    } else if ((call.starts_with("read(") || call.starts_with("pread64(")) && value > 0) {
      reads[opened.at(std::stol(call.substr(call.find('(') + 1)))].bytes += value;
    }
  }
  return reads;
}

class ReadOnceRows : public ::testing::TestWithParam<std::vector<std::string>> {};

// The verification takes each digest from the reads that judge the entries, the list's too: no
// file of the set is opened or read twice, whether or not the undo list is given.
TEST_P(ReadOnceRows, EveryFileOfTheSetIsOpenedAndReadOnce) {
  TARNWICK_LINUX_ONLY("traced with strace");
  if (!std::filesystem::exists("/usr/bin/strace")) GTEST_SKIP() << "needs strace";
  Scratch scratch;
  MakeSet(scratch);
  const std::map<std::string, FileReads> reads =
      ReadsByFile(TracedFileCalls(scratch, GetParam(), "out"));
  size_t files = 0;
  for (const auto& [name, size] : FolderContents(scratch / "out")) {
    if (size < 0) continue;  // a folder
    ++files;
    EXPECT_EQ(reads.contains(name) ? reads.at(name) : FileReads{}, (FileReads{1, size})) << name;
  }
  EXPECT_EQ(files, 7U);  // the checksum file, two lists and four data files
}

INSTANTIATE_TEST_SUITE_P(Lists, ReadOnceRows,
                         ::testing::Values(std::vector<std::string>{"../target.bin", "fix.txt",
                                                                    "fix.undo.txt"},
                                           std::vector<std::string>{"../target.bin", "fix.txt"}),
                         [](const ::testing::TestParamInfo<std::vector<std::string>>& row) {
                           return row.param.size() == 3 ? std::string("WithTheUndoList")
                                                        : std::string("ListAlone");
                         });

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
