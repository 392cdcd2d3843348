// Files that are not small regular files: FIFOs named as targets or data files, a patch list that
// is a pipe, and a sparse target larger than 4 GiB.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/support/row_names.h"

namespace tarnwick::e2e {
namespace {

namespace fs = std::filesystem;

// --- FIFOs as targets and data files -----------------------------------------------------------

struct FifoRow {
  // Shown as the test's name.
  const char* name;
  // The whole argument list, with names relative to the scratch folder.
  std::vector<std::string> arguments;
  // The text written to list.txt.
  std::string list;
  // Expected standard output lines.
  std::vector<std::string> lines;
};

// Rows show as their names in test output.
using tarnwick::test_support::PrintTo;

class FifoRows : public ::testing::TestWithParam<FifoRow> {};

// Nothing ever opens the FIFO for writing, so a run that blocked on opening or reading it would
// hit the 5-second timeout. Every row must leave target.bin and fix.bin as written and the FIFO
// still a FIFO.
TEST_P(FifoRows, NeverMakeTheRunWait) {
  const FifoRow& row = GetParam();
  TARNWICK_LINUX_ONLY("FIFOs");
  Scratch scratch;
  MakeFifo(scratch / "fifo");
  const std::string target = DistinctBytes(100, 1);
  scratch.Write("target.bin", target);
  scratch.Write("list.txt", row.list);
  // empty.bin holds 0 bytes and fix.bin holds 4.
  scratch.Write("empty.bin", "");
  scratch.Write("fix.bin", "ABCD");

  const Outcome outcome = RunProgram(scratch, {.arguments = row.arguments, .timeout_seconds = 5});

  EXPECT_FALSE(outcome.timed_out);
  EXPECT_EQ(outcome.output, Lines(row.lines));
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_EQ(scratch.Read("target.bin"), target);
  EXPECT_EQ(scratch.Read("fix.bin"), "ABCD");
  EXPECT_EQ(fs::status(scratch.path() / "fifo").type(), fs::file_type::fifo);
}

// As a data file, the FIFO counts as 0 bytes: offset 10 is skipped, and offset 100 (the declared
// size) is also accepted with 0 bytes, but offset 101 is too big. As a target, the FIFO is held to
// a declared size of 0: empty.bin is skipped, but fix.bin's 4 bytes do not fit, which is reported
// as "an offset too big". A declared size of 100 does not match the FIFO at all.
INSTANTIATE_TEST_SUITE_P(
    Fifos, FifoRows,
    ::testing::Values(
        FifoRow{"DataFileForward",
                {"target.bin", "list.txt"},
                "100\n10\nfifo\n",
                {"SKIP: offset 10; bytes: 0", "Successfully patched!"}},
        FifoRow{"DataFileReverse",
                {"target.bin", "list.txt", "reverse"},
                "100\n100\nfifo\n",
                {"Reverse patching!", "SKIP: offset 100; bytes: 0", "Successfully patched!"}},
        FifoRow{"DataFilePastTheEnd",
                {"target.bin", "list.txt"},
                "100\n101\nfifo\n",
                {"ERROR: an offset too big!", "Wrong patch."}},
        FifoRow{"TargetReverse",
                {"fifo", "list.txt", "reverse"},
                "0\n0\nempty.bin\n0\nfix.bin\n",
                {"Reverse patching!", "SKIP: offset 0; bytes: 0", "ERROR: an offset too big!",
                 "Wrong patch."}},
        FifoRow{"TargetForward",
                {"fifo", "list.txt"},
                "0\n0\nempty.bin\n0\nfix.bin\n",
                {"SKIP: offset 0; bytes: 0", "ERROR: an offset too big!", "Wrong patch."}},
        FifoRow{
            "TargetOfAnotherSize",
            {"fifo", "list.txt", "reverse"},
            "100\n0\nfix.bin\n",
            {"Reverse patching!", "Size of target file is different from size described in TXT!"}}),
    tarnwick::test_support::RowName());

// --- A patch list that is a pipe ---------------------------------------------------------------

TEST(PipeAsPatchList, IsReadToItsEnd) {
  TARNWICK_LINUX_ONLY("FIFOs");
  Scratch scratch;
  // The list itself is a FIFO, fed by FifoWriter below.
  MakeFifo(scratch / "list.fifo");
  const std::string target = DistinctBytes(100, 2);
  scratch.Write("target.bin", target);
  scratch.Write("fix.bin", "ABCD");
  // Far more than one read of the list: the entries that matter come last, after the pause.
  std::string first = "100\n3\nfix.bin\n";
  // The first part is 14 + 40 × 15 = 614 bytes; as the expected lines show, its 40 negative
  // entries print nothing.
  for (int i = 0; i < 40; ++i) first += "-1\nnothing.bin\n";
  // 96 + 4 = 100 just fits the declared size, and 0x30 is read as offset 48.
  const std::string rest = "-2\nnothing.bin\n96\nfix.bin\n0x30\nfix.bin\n";
  FifoWriter writer(scratch / "list.fifo", first, rest);

  const Outcome outcome =
      RunProgram(scratch, {.arguments = {"target.bin", "list.fifo"}, .timeout_seconds = 10});

  EXPECT_FALSE(outcome.timed_out);
  // The writer got all of both parts out, so the program kept reading until the end.
  EXPECT_TRUE(writer.Finished());
  EXPECT_EQ(outcome.output,
            Lines({"OK: Patched at offset 3; bytes: 4", "OK: Patched at offset 96; bytes: 4",
                   "OK: Patched at offset 48; bytes: 4", "Successfully patched!"}));
  EXPECT_EQ(outcome.exit_status, 0);
  const std::string after = scratch.Read("target.bin");
  // Only the three 4-byte ranges at offsets 3, 96 and 48 may differ.
  ExpectUnchangedOutside(target, after, {{3, 4}, {96, 4}, {48, 4}});
  EXPECT_EQ(after.substr(3, 4), "ABCD");
  EXPECT_EQ(after.substr(96, 4), "ABCD");
  EXPECT_EQ(after.substr(48, 4), "ABCD");
}

// --- A sparse target larger than 4 GiB ---------------------------------------------------------

constexpr int64_t kLargeSize = int64_t{5} << 30;
// 4294967296 + 12345 = 4294979641, past what 32 bits can hold.
constexpr int64_t kPastFourGiB = (int64_t{4} << 30) + 12345;

// Returns at most n bytes from offset, fewer if the file ends first, because the string is cut to
// gcount(). It throws only if the file cannot be opened.
std::string ReadRange(const std::string& name, int64_t offset, size_t n) {
  std::ifstream file(name, std::ios::binary);
  if (!file) throw std::runtime_error("cannot open " + name);
  file.seekg(offset);
  std::string bytes(n, '\0');
  file.read(bytes.data(), static_cast<std::streamsize>(n));
  bytes.resize(static_cast<size_t>(file.gcount()));
  return bytes;
}

// in|out opens the existing file without truncating it. A file that cannot be opened or written
// shows up as a failed flush, which throws.
void WriteRange(const std::string& name, int64_t offset, const std::string& bytes) {
  std::fstream file(name, std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(offset);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file.flush()) throw std::runtime_error("cannot write " + name);
}

// Allocation happens in whole blocks, and a file system may allocate a little ahead.
constexpr int64_t kAllocationSlack = int64_t{1} << 20;

// A 5 GiB target of holes, with a list that patches fix.bin in at kPastFourGiB.
class LargeSparseTarget : public ::testing::Test {
 protected:
  // If resize_file leaves more than kAllocationSlack allocated, the file system filled the file,
  // and the allocation checks in the tests could not hold.
  void SetUp() override {
    target_ = scratch_.Write("large.bin", "");
    fs::resize_file(target_, static_cast<uintmax_t>(kLargeSize));
    if (SpaceOf(target_).allocated > kAllocationSlack) {
      GTEST_SKIP() << "the scratch folder's file system does not keep files sparse";
    }
    // For example, "5368709120\n4294979641\nfix.bin\n".
    scratch_.Write("list.txt", std::to_string(kLargeSize) + "\n" + std::to_string(kPastFourGiB) +
                                   "\nfix.bin\n");
  }

  Scratch scratch_;
  // The full path that Write returns.
  std::string target_;
  // Spans three copy steps.
  const std::string data_ = DistinctBytes(2 * 61440 + 1, 3);
};

// Size and allocation show that the program wrote only data_'s blocks, and the zero bytes on both
// sides of the range show that it wrote nowhere else nearby.
TEST_F(LargeSparseTarget, IsPatchedPastFourGiBWithoutTouchingTheRest) {
  scratch_.Write("fix.bin", data_);
  const Outcome outcome = RunProgram(scratch_, {.arguments = {"large.bin", "list.txt"}});

  EXPECT_EQ(outcome.output, Lines({"OK: Patched at offset " + std::to_string(kPastFourGiB) +
                                       "; bytes: " + std::to_string(data_.size()),
                                   "Successfully patched!"}));
  const FileSpace space = SpaceOf(target_);
  EXPECT_EQ(space.size, kLargeSize);
  // Anything near the whole 5 GiB would mean that the holes were written out.
  EXPECT_LT(space.allocated, static_cast<int64_t>(data_.size()) + kAllocationSlack);
  EXPECT_EQ(ReadRange(target_, kPastFourGiB, data_.size()), data_);
  EXPECT_EQ(ReadRange(target_, kPastFourGiB - 16, 16), std::string(16, '\0'));
  EXPECT_EQ(ReadRange(target_, kPastFourGiB + static_cast<int64_t>(data_.size()), 16),
            std::string(16, '\0'));
  // The same bytes 4 GiB lower, where a 32-bit offset would have put them, stay empty.
  EXPECT_EQ(ReadRange(target_, kPastFourGiB - (int64_t{1} << 32), 16), std::string(16, '\0'));
}

// The test itself puts data_ into the target, and fix.bin starts as the same number of '-' bytes,
// so a full match proves that every byte was copied back.
TEST_F(LargeSparseTarget, IsReadBackPastFourGiBWithoutTouchingTheRest) {
  WriteRange(target_, kPastFourGiB, data_);
  scratch_.Write("fix.bin", std::string(data_.size(), '-'));
  const Outcome outcome = RunProgram(scratch_, {.arguments = {"large.bin", "list.txt", "reverse"}});

  EXPECT_EQ(outcome.output, Lines({"Reverse patching!",
                                   "OK: Patched at offset " + std::to_string(kPastFourGiB) +
                                       "; bytes: " + std::to_string(data_.size()),
                                   "Successfully patched!"}));
  EXPECT_EQ(scratch_.Read("fix.bin"), data_);
  // Reading the target back must not fill its holes: only what WriteRange wrote stays allocated.
  const FileSpace space = SpaceOf(target_);
  EXPECT_EQ(space.size, kLargeSize);
  EXPECT_LT(space.allocated, static_cast<int64_t>(data_.size()) + kAllocationSlack);
}

}  // namespace
}  // namespace tarnwick::e2e
