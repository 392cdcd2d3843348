// One patch entry against an open target: which outcome each offset and data file give, the one
// line about it, what moves between the files, and what a failure leaves behind.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/failure.h"
#include "engine/binary_file.h"
#include "engine/entry_application.h"
#include "platform/syscalls_posix.h"
#include "platform/testing/syscalls_restored.h"
#include "tests/support/distinct_bytes.h"
#include "tests/support/row_names.h"
#include "tests/support/scratch_folder.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// The top of the int64_t range, so that an offset here plus even one data byte passes it; every
// row that uses it expects the too-big line, never a wrap to a small or negative end.
constexpr int64_t kLargestOffset = std::numeric_limits<int64_t>::max();
// Every bound in the outcome rows is read against these 100 target bytes: offset 90 with 10 bytes
// ends exactly at the end, while 91 with 10 ends one byte past it.
constexpr int64_t kTargetSize = 100;

using test_support::DistinctBytes;

// What the test sees of the system: the bytes written to standard output and the positional
// transfers asked for.
std::string g_output;
// pread calls, and the pwrite and copy_file_range calls that went through; a write refused for a
// full disk is not counted.
int g_reads = 0;
int g_writes = 0;
// With 1, the first write or copy goes through and each later one gets ENOSPC, because a refused
// call leaves g_writes at the limit.
int g_writes_before_disk_full = -1;  // below 0: the disk never fills

// Only descriptor 1 is captured; other descriptors reach the real write. The full count is
// reported, so the caller never sees a short write.
ssize_t CapturedWrite(int fd, const void* bytes, size_t n) {
  if (fd != 1) return platform::RealSyscalls().write(fd, bytes, n);
  g_output.append(static_cast<const char*>(bytes), n);
  return static_cast<ssize_t>(n);
}

// Counted before the real call, so a read that fails is counted too.
ssize_t CountedPread(int fd, void* buffer, size_t n, off_t position) {
  ++g_reads;
  return platform::RealSyscalls().pread(fd, buffer, n, position);
}

// The limit is checked before the count is raised, so once g_writes reaches it every later call is
// refused and the count stops there.
ssize_t CountedPwrite(int fd, const void* buffer, size_t n, off_t position) {
  if (g_writes_before_disk_full >= 0 && g_writes >= g_writes_before_disk_full) {
    errno = ENOSPC;
    return -1;
  }
  ++g_writes;
  return platform::RealSyscalls().pwrite(fd, buffer, n, position);
}

// A copy inside the system counts as a write: the disk fills for it as for a write.
ssize_t CountedCopyFileRange(int source, off_t* source_position, int destination,
                             off_t* destination_position, size_t n, unsigned flags) {
  // Shares g_writes and the limit with CountedPwrite, so one budget covers both kinds of transfer.
  if (g_writes_before_disk_full >= 0 && g_writes >= g_writes_before_disk_full) {
    errno = ENOSPC;
    return -1;
  }
  ++g_writes;
  return platform::RealSyscalls().copy_file_range(source, source_position, destination,
                                                  destination_position, n, flags);
}

// Each case runs in a scratch folder of its own, made the current folder, so that data file names
// are relative as in a patch list, with the system-call table watched and put back afterwards.
class EntryApplication : public ::testing::Test {
 protected:
  // The globals live at file scope and would carry over from the case before, so each one is reset
  // here before the hooks go in.
  void SetUp() override {
    // Saved before the move into the scratch folder, so that TearDown can step out of it before
    // the folder is removed.
    previous_folder_ = fs::current_path();
    fs::current_path(scratch_.path());
    g_output.clear();
    g_reads = g_writes = 0;
    g_writes_before_disk_full = -1;
    // The table entries replaced here are put back by restored_ once the case ends.
    platform::Syscalls().write = CapturedWrite;
    platform::Syscalls().pread = CountedPread;
    platform::Syscalls().pwrite = CountedPwrite;
    platform::Syscalls().copy_file_range = CountedCopyFileRange;
    ResetStandardOutputForTesting();
  }

  // Stepping back out comes before scratch_ is destroyed, since that destruction follows TearDown.
  void TearDown() override {
    ResetStandardOutputForTesting();
    fs::current_path(previous_folder_);
  }

  // The file is truncated, so a name written twice holds only the later bytes.
  static void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
  }

  static std::string Read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  // symlink_status does not follow links, so a dangling link counts as present. The error_code
  // overload keeps a failed look from throwing.
  static bool Exists(const std::string& name) {
    std::error_code ignored;
    return fs::symlink_status(name, ignored).type() != fs::file_type::not_found;
  }

  // Forward writes data into the target, so it needs writing. Reverse only copies out of the
  // target, so reading is enough.
  static BinaryFile OpenTarget(PatchMode mode) {
    return mode == PatchMode::Forward ? BinaryFile::OpenForReadingAndWriting("target.bin")
                                      : BinaryFile::OpenForReading("target.bin");
  }

  // Everything written to standard output so far, held bytes included.
  static std::string Output() {
    // The held bytes are handed over first, so they reach CapturedWrite and are in g_output when
    // it is returned.
    HandOverHeldOutput();
    return g_output;
  }

 private:
  // Made before SetUp and undone after TearDown.
  test_support::ScratchFolder scratch_;
  // Declared after scratch_, so it is destroyed before it: the system-call table is put back
  // before the scratch folder is removed.
  platform_testing::SyscallsRestored restored_;
  fs::path previous_folder_;
};

// --- The outcomes ------------------------------------------------------------------------------

enum class Moved { Nothing, DataIntoTarget, TargetIntoData, DataFileCreated };

// Marks a row with no data file at all; no real file length is negative.
constexpr int64_t kAbsent = -1;

// Each row is one ApplyEntry call. flag_before is the flag's value going in; it defaults to false,
// and the rows that set it show that a later success or skip never clears it.
struct OutcomeRow {
  const char* name;
  PatchMode mode;
  int64_t offset;
  int64_t data_size;  // the data file's length, or kAbsent
  const char* line;   // the one line about the entry, or nullptr for none
  // The value any_entry_failed must have after the call.
  bool flag_after;
  Moved moved;
  bool flag_before = false;
};

// Rows show as their names in test output.
using tarnwick::test_support::PrintTo;

class EntryOutcomes : public EntryApplication, public ::testing::WithParamInterface<OutcomeRow> {};

TEST_P(EntryOutcomes, GiveTheirLineFlagAndBytes) {
  const OutcomeRow& row = GetParam();
  const std::string target_bytes = DistinctBytes(kTargetSize, 1);
  Write("target.bin", target_bytes);
  const std::string data_bytes =
      row.data_size == kAbsent ? "" : DistinctBytes(static_cast<size_t>(row.data_size), 2);
  if (row.data_size != kAbsent) Write("data.bin", data_bytes);

  BinaryFile target = OpenTarget(row.mode);
  bool any_entry_failed = row.flag_before;
  // The flag is passed by reference and is read back afterwards; ApplyEntry never returns it.
  ApplyEntry(row.offset, "data.bin", row.mode, target, any_entry_failed);
  target.Close();

  // A line, when there is one, ends in "\r\n"; a null line means nothing at all was written.
  EXPECT_EQ(Output(), row.line == nullptr ? "" : std::string(row.line) + "\r\n");
  EXPECT_EQ(any_entry_failed, row.flag_after);

  std::string expected_target = target_bytes;
  if (row.moved == Moved::DataIntoTarget) {
    // For EndsAtTheLastByte, target bytes 90 to 99 become the 10 data bytes and bytes 0 to 89 stay
    // as they were.
    expected_target.replace(static_cast<size_t>(row.offset), data_bytes.size(), data_bytes);
  }
  EXPECT_EQ(Read("target.bin"), expected_target);

  // Four cases: an absent file that is not created must stay absent, a created one is an empty
  // regular file, a reverse copy leaves the target's bytes in it, and otherwise it is untouched.
  if (row.data_size == kAbsent && row.moved != Moved::DataFileCreated) {
    EXPECT_FALSE(Exists("data.bin")) << "no data file is made for this entry";
  } else if (row.moved == Moved::DataFileCreated) {
    ASSERT_TRUE(fs::is_regular_file("data.bin"));
    EXPECT_EQ(fs::file_size("data.bin"), 0u);
  } else if (row.moved == Moved::TargetIntoData) {
    // For ThreeBytesAt16, data.bin ends up holding target bytes 16, 17 and 18.
    EXPECT_EQ(Read("data.bin"),
              target_bytes.substr(static_cast<size_t>(row.offset), data_bytes.size()));
  } else {
    EXPECT_EQ(Read("data.bin"), data_bytes);
  }
  // An entry that skips, fails or creates must be decided before any transfer, so not even one
  // pread is allowed, including for an empty file.
  if (row.moved != Moved::DataIntoTarget && row.moved != Moved::TargetIntoData) {
    EXPECT_EQ(g_reads + g_writes, 0) << "bytes moved for an entry that moves none";
  }
  // A throw here means ApplyEntry left its own hold on the data file after it returned.
  if (Exists("data.bin")) {
    EXPECT_NO_THROW(BinaryFile::OpenForReadingAndWriting("data.bin"))
        << "the data file is still held";
  }
}

constexpr PatchMode kForward = PatchMode::Forward;
constexpr PatchMode kReverse = PatchMode::Reverse;
// The same line is shown for a data file that runs past the end and for an offset past the end,
// even with an empty file.
constexpr const char* kTooBig = "ERROR: an offset too big!";

// Negative offsets skip without a line whatever the file, down to the lowest int64_t. The checks
// on the end allow offset plus size up to 100: 90 with 10 passes and 91 with 10 fails. An empty
// file skips at 100 and fails at 101.
INSTANTIATE_TEST_SUITE_P(
    Forward, EntryOutcomes,
    ::testing::Values(
        OutcomeRow{"NegativeOffsetAbsentFile", kForward, -1, kAbsent, nullptr, false,
                   Moved::Nothing},
        OutcomeRow{"LowestOffsetPresentFile", kForward, std::numeric_limits<int64_t>::min(), 4,
                   nullptr, false, Moved::Nothing},
        OutcomeRow{"AbsentFile", kForward, 0, kAbsent, "ERROR: a data file does not exist!", true,
                   Moved::Nothing},
        OutcomeRow{"EmptyFileAtTheStart", kForward, 0, 0, "SKIP: offset 0; bytes: 0", false,
                   Moved::Nothing},
        OutcomeRow{"EmptyFileAtTheEnd", kForward, 100, 0, "SKIP: offset 100; bytes: 0", false,
                   Moved::Nothing},
        OutcomeRow{"EmptyFilePastTheEnd", kForward, 101, 0, kTooBig, true, Moved::Nothing},
        OutcomeRow{"EndsAtTheLastByte", kForward, 90, 10, "OK: Patched at offset 90; bytes: 10",
                   false, Moved::DataIntoTarget},
        OutcomeRow{"EndsOneBytePast", kForward, 91, 10, kTooBig, true, Moved::Nothing},
        OutcomeRow{"WholeTarget", kForward, 0, 100, "OK: Patched at offset 0; bytes: 100", false,
                   Moved::DataIntoTarget},
        OutcomeRow{"LargerThanTheTarget", kForward, 0, 101, kTooBig, true, Moved::Nothing},
        OutcomeRow{"LargestOffsetOneByte", kForward, kLargestOffset, 1, kTooBig, true,
                   Moved::Nothing},
        OutcomeRow{"LargestOffsetEmptyFile", kForward, kLargestOffset, 0, kTooBig, true,
                   Moved::Nothing},
        OutcomeRow{"FlagStaysSetAfterAPatch", kForward, 5, 3, "OK: Patched at offset 5; bytes: 3",
                   true, Moved::DataIntoTarget, true},
        OutcomeRow{"FlagStaysSetAfterASkip", kForward, 5, 0, "SKIP: offset 5; bytes: 0", true,
                   Moved::Nothing, true}),
    tarnwick::test_support::RowName());

// In reverse, an absent data file is created empty with a warning, even at offset 500 past the
// target's end, and the flag stays false. A present file is overwritten with the target's bytes
// under the same bounds as forward.
INSTANTIATE_TEST_SUITE_P(
    Reverse, EntryOutcomes,
    ::testing::Values(
        OutcomeRow{"NegativeOffsetAbsentFile", kReverse, -1, kAbsent, nullptr, false,
                   Moved::Nothing},
        OutcomeRow{"NegativeOffsetPresentFile", kReverse, -100, 3, nullptr, false, Moved::Nothing},
        OutcomeRow{"AbsentFileIsCreatedEmpty", kReverse, 0, kAbsent,
                   "WARNING: new data file created (data.bin)", false, Moved::DataFileCreated},
        OutcomeRow{"AbsentFilePastTheEndIsCreatedToo", kReverse, 500, kAbsent,
                   "WARNING: new data file created (data.bin)", false, Moved::DataFileCreated},
        OutcomeRow{"ThreeBytesAt16", kReverse, 16, 3, "OK: Patched at offset 16; bytes: 3", false,
                   Moved::TargetIntoData},
        OutcomeRow{"EndsAtTheLastByte", kReverse, 90, 10, "OK: Patched at offset 90; bytes: 10",
                   false, Moved::TargetIntoData},
        OutcomeRow{"EndsOneBytePast", kReverse, 91, 10, kTooBig, true, Moved::Nothing},
        OutcomeRow{"EmptyFileStaysEmpty", kReverse, 100, 0, "SKIP: offset 100; bytes: 0", false,
                   Moved::Nothing},
        OutcomeRow{"EmptyFilePastTheEnd", kReverse, 101, 0, kTooBig, true, Moved::Nothing},
        OutcomeRow{"LargestOffsetOneByte", kReverse, kLargestOffset, 1, kTooBig, true,
                   Moved::Nothing},
        OutcomeRow{"FlagStaysSet", kReverse, 0, 1, "OK: Patched at offset 0; bytes: 1", true,
                   Moved::TargetIntoData, true}),
    tarnwick::test_support::RowName());

// --- Failures ----------------------------------------------------------------------------------

struct HeldRow {
  const char* name;
  PatchMode mode;
};

// Rows show as their names in test output.
using tarnwick::test_support::PrintTo;

// Each mode runs twice under one hold by the test itself, and both calls must fail before anything
// is shown or written.
class EntryWithHeldDataFile : public EntryApplication,
                              public ::testing::WithParamInterface<HeldRow> {};

// The holder keeps data.bin open for reading until the test ends, so the hold ApplyEntry asks for
// on it is refused.
TEST_P(EntryWithHeldDataFile, FailsWithoutALineAndChangesNothing) {
  const PatchMode mode = GetParam().mode;
  const std::string target_bytes = DistinctBytes(kTargetSize, 3);
  Write("target.bin", target_bytes);
  Write("data.bin", "abc");
  BinaryFile target = OpenTarget(mode);
  const BinaryFile holder = BinaryFile::OpenForReading("data.bin");

  bool any_entry_failed = false;
  // A refused hold is thrown as an IoFailure rather than shown as an entry error, which is why the
  // flag stays false below.
  EXPECT_THROW(ApplyEntry(10, "data.bin", mode, target, any_entry_failed), IoFailure);
  // The target under a second name is held as well, by the run itself.
  EXPECT_THROW(ApplyEntry(10, "./target.bin", mode, target, any_entry_failed), IoFailure);
  // Neither call shows a line or sets the flag, and neither file changes.
  EXPECT_EQ(Output(), "");
  EXPECT_FALSE(any_entry_failed);
  EXPECT_EQ(Read("target.bin"), target_bytes);
  EXPECT_EQ(Read("data.bin"), "abc");
}

INSTANTIATE_TEST_SUITE_P(Modes, EntryWithHeldDataFile,
                         ::testing::Values(HeldRow{"Forward", kForward},
                                           HeldRow{"Reverse", kReverse}),
                         tarnwick::test_support::RowName());

// A name under which a new data file cannot be made as a regular file.
struct CreationRow {
  const char* name;
  const char* data_file_name;
};

// Rows show as their names in test output.
using tarnwick::test_support::PrintTo;

class ReverseCreationThatFails : public EntryApplication,
                                 public ::testing::WithParamInterface<CreationRow> {};

// Each row names a place where creation fails: the empty name, a file inside a missing folder, an
// existing folder, and a link to nothing. The warning is shown before the attempt, and the failure
// comes after it.
TEST_P(ReverseCreationThatFails, ShowsTheWarningLineFirst) {
  const CreationRow& row = GetParam();
  Write("target.bin", DistinctBytes(kTargetSize, 4));
  // The folder and the link are set up for every row, but only the row that names one of them uses
  // it.
  fs::create_directory("folder");
  // dangling.bin points to nowhere.bin, which never exists.
  fs::create_symlink("nowhere.bin", "dangling.bin");
  BinaryFile target = OpenTarget(kReverse);

  bool any_entry_failed = false;
  EXPECT_THROW(ApplyEntry(0, row.data_file_name, kReverse, target, any_entry_failed), IoFailure);
  EXPECT_EQ(Output(),
            "WARNING: new data file created (" + std::string(row.data_file_name) + ")\r\n");
  EXPECT_FALSE(any_entry_failed);
  // Creation makes no missing folder, does not follow the link to make its target, and leaves the
  // existing folder in place.
  EXPECT_FALSE(Exists("no-folder"));
  EXPECT_FALSE(Exists("nowhere.bin"));
  EXPECT_TRUE(fs::is_directory("folder"));
}

INSTANTIATE_TEST_SUITE_P(Names, ReverseCreationThatFails,
                         ::testing::Values(CreationRow{"EmptyName", ""},
                                           CreationRow{"MissingFolder", "no-folder/new.bin"},
                                           CreationRow{"Folder", "folder"},
                                           CreationRow{"DanglingLink", "dangling.bin"}),
                         tarnwick::test_support::RowName());

// A copy that fails on a full disk: the chunks written before the failure stay, no line is shown,
// the file read from is unchanged and no longer held.
struct FailingCopyRow {
  const char* name;
  PatchMode mode;
  const char* written;  // the file the copy writes into, at `written_at`
  size_t written_at;
  const char* read;  // the file it copies from, from `read_from`
  size_t read_from;
};

using tarnwick::test_support::PrintTo;

// The target is 184320 bytes and the data file 122880 bytes; at offset 1000 the data ends at
// 123880, inside the target, so the entry gets as far as copying.
class FailingCopy : public EntryApplication,
                    public ::testing::WithParamInterface<FailingCopyRow> {};

TEST_P(FailingCopy, KeepsTheChunksWrittenAndShowsNoLine) {
  const FailingCopyRow& row = GetParam();
  const std::map<std::string, std::string> before = {{"target.bin", DistinctBytes(3 * 61440, 5)},
                                                     {"data.bin", DistinctBytes(2 * 61440, 6)}};
  for (const auto& [name, bytes] : before) Write(name, bytes);
  BinaryFile target = OpenTarget(row.mode);
  // Set after the setup, so the one write allowed is the entry's first. That first 61440-byte
  // chunk lands and the second gets ENOSPC.
  g_writes_before_disk_full = 1;

  bool any_entry_failed = false;
  // A full disk is thrown as an IoFailure, so no line is shown and the flag stays false.
  EXPECT_THROW(ApplyEntry(1000, "data.bin", row.mode, target, any_entry_failed), IoFailure);
  target.Close();
  EXPECT_EQ(Output(), "");
  EXPECT_FALSE(any_entry_failed);
  std::string expected = before.at(row.written);
  // The test expects one 61440-byte chunk to land. Forward: target bytes 1000 to 62439 become data
  // bytes 0 to 61439. Reverse: data bytes 0 to 61439 become target bytes 1000 to 62439.
  expected.replace(row.written_at, 61440, before.at(row.read).substr(row.read_from, 61440));
  EXPECT_EQ(Read(row.written), expected);
  EXPECT_EQ(Read(row.read), before.at(row.read));
  // The hold is released even though ApplyEntry threw.
  EXPECT_NO_THROW(BinaryFile::OpenForReading("data.bin")) << "the data file is still held";
}

INSTANTIATE_TEST_SUITE_P(
    Modes, FailingCopy,
    ::testing::Values(FailingCopyRow{"Forward", kForward, "target.bin", 1000, "data.bin", 0},
                      FailingCopyRow{"Reverse", kReverse, "data.bin", 0, "target.bin", 1000}),
    tarnwick::test_support::RowName());

// --- The open answers whether the data file is there -------------------------------------------

// Puts an empty directory in the place of the file of this name just before the system opens it,
// as another process could between a look at the name and its open.
std::string g_replaced_at_open;

// Only the first open of exactly that path makes the swap; clearing the name leaves later opens,
// and a creation after them, untouched. The real open then runs on the directory.
int OpenAfterReplacingByDirectory(const char* path, int flags, mode_t mode) {
  if (!g_replaced_at_open.empty() && g_replaced_at_open == path) {
    fs::remove(path);
    fs::create_directory(path);
    g_replaced_at_open.clear();
  }
  return platform::RealSyscalls().open(path, flags, mode);
}

struct ReplacedRow {
  const char* name;
  PatchMode mode;
  const char* line;
  bool fails;  // after its line, the entry fails (a creation over the directory)
  bool flag_after;
};

// Rows show as their names in test output.
using tarnwick::test_support::PrintTo;

class DataFileReplacedByDirectory : public EntryApplication,
                                    public ::testing::WithParamInterface<ReplacedRow> {};

// data.bin is a regular file until its open and a directory from then on. Forward reports it
// missing and sets the flag. Reverse shows its creation warning and then fails over the directory
// with an IoFailure, leaving the flag false.
TEST_P(DataFileReplacedByDirectory, AtItsOpenCountsAsAbsent) {
  const ReplacedRow& row = GetParam();
  const std::string target_bytes = DistinctBytes(kTargetSize, 11);
  Write("target.bin", target_bytes);
  Write("data.bin", "abc");
  BinaryFile target = OpenTarget(row.mode);
  g_replaced_at_open = "data.bin";
  platform::Syscalls().open = OpenAfterReplacingByDirectory;

  bool any_entry_failed = false;
  if (row.fails) {
    EXPECT_THROW(ApplyEntry(16, "data.bin", row.mode, target, any_entry_failed), IoFailure);
  } else {
    EXPECT_NO_THROW(ApplyEntry(16, "data.bin", row.mode, target, any_entry_failed));
  }
  target.Close();

  // If the name is still set, the swap never happened and the checks below would test nothing.
  ASSERT_TRUE(g_replaced_at_open.empty()) << "the data file was never opened";
  EXPECT_EQ(Output(), std::string(row.line) + "\r\n");
  EXPECT_EQ(any_entry_failed, row.flag_after);
  EXPECT_EQ(Read("target.bin"), target_bytes);
  ASSERT_TRUE(fs::is_directory("data.bin"));
  // The directory stays empty: nothing was created inside it.
  EXPECT_TRUE(fs::is_empty("data.bin"));
  // Nothing of the run holds the directory.
  const int directory = open("data.bin", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(directory, 0);
  EXPECT_EQ(flock(directory, LOCK_EX | LOCK_NB), 0) << "the directory was left held";
  close(directory);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, DataFileReplacedByDirectory,
    ::testing::Values(
        ReplacedRow{"Forward", kForward, "ERROR: a data file does not exist!", false, true},
        ReplacedRow{"Reverse", kReverse, "WARNING: new data file created (data.bin)", true, false}),
    tarnwick::test_support::RowName());

// --- Storing what an entry wrote ---------------------------------------------------------------

// The files that fdatasync was called on, by inode; a sync fails with g_sync_error when it is set.
std::vector<ino_t> g_synced_files;
int g_sync_error = 0;

// The inode is recorded before the error is chosen, so a sync that fails still counts as asked
// for. A descriptor that fstat cannot read is not recorded.
int WatchedFdatasync(int fd) {
  struct stat status;
  if (fstat(fd, &status) == 0) g_synced_files.push_back(status.st_ino);
  if (g_sync_error != 0) {
    errno = g_sync_error;
    return -1;
  }
  return platform::RealSyscalls().fdatasync(fd);
}

// Gives 0 when the name cannot be looked at.
ino_t InodeOf(const std::string& name) {
  struct stat status;
  return stat(name.c_str(), &status) == 0 ? status.st_ino : 0;
}

// The hook stays in place until restored_ puts the table back at the end of the case.
void WatchSyncs(int error) {
  g_synced_files.clear();
  g_sync_error = error;
  platform::Syscalls().fdatasync = WatchedFdatasync;
}

struct StoreRow {
  const char* name;
  PatchMode mode;
  size_t data_size;
  bool data_file_synced;  // else no file is synced by the entry
};

// Rows show as their names in test output.
using tarnwick::test_support::PrintTo;

class EntryStore : public EntryApplication, public ::testing::WithParamInterface<StoreRow> {};

// The expected list is compared for order and count, so a reverse entry that writes must sync the
// data file exactly once and nothing else.
TEST_P(EntryStore, SyncsOnlyADataFileThatReverseWroteInto) {
  const StoreRow& row = GetParam();
  Write("target.bin", DistinctBytes(kTargetSize, 12));
  Write("data.bin", DistinctBytes(row.data_size, 13));
  BinaryFile target = OpenTarget(row.mode);
  WatchSyncs(0);

  bool any_entry_failed = false;
  // Offset 16 with 3 bytes ends at 19, well inside the 100-byte target.
  ApplyEntry(16, "data.bin", row.mode, target, any_entry_failed);

  const std::vector<ino_t> expected =
      row.data_file_synced ? std::vector<ino_t>{InodeOf("data.bin")} : std::vector<ino_t>{};
  EXPECT_EQ(g_synced_files, expected);
}

// Forward leaves the target unsynced. Reverse with an empty data file skips and moves nothing, so
// it has nothing to sync.
INSTANTIATE_TEST_SUITE_P(
    Entries, EntryStore,
    ::testing::Values(StoreRow{"ForwardLeavesTheTargetToTheRun", kForward, 3, false},
                      StoreRow{"ReverseStoresTheDataFile", kReverse, 3, true},
                      StoreRow{"ReverseEmptyDataFileHasNothingToStore", kReverse, 0, false}),
    tarnwick::test_support::RowName());

// A sync that fails with EIO must surface as an IoFailure carrying EIO, with no OK line, the flag
// left false, and the copied bytes left in place.
TEST_F(EntryApplication, AReverseDataFileThatCannotBeStoredFailsBeforeItsLine) {
  const std::string target_bytes = DistinctBytes(kTargetSize, 14);
  Write("target.bin", target_bytes);
  Write("data.bin", "abc");
  BinaryFile target = OpenTarget(kReverse);
  WatchSyncs(EIO);

  bool any_entry_failed = false;
  // try and catch are used instead of EXPECT_THROW so that the caught failure's code can be
  // checked.
  try {
    ApplyEntry(16, "data.bin", kReverse, target, any_entry_failed);
    ADD_FAILURE() << "the entry went through";
  } catch (const IoFailure& failure) {
    EXPECT_EQ(failure.code(), EIO);
  }
  EXPECT_EQ(Output(), "") << "the line came before the bytes were stored";
  EXPECT_FALSE(any_entry_failed);
  // Nothing is undone: the bytes were written, only not known to be stored.
  EXPECT_EQ(Read("data.bin"), target_bytes.substr(16, 3));
  EXPECT_NO_THROW(BinaryFile::OpenForReading("data.bin")) << "the data file is still held";
}

// --- Entries one after another -----------------------------------------------------------------

TEST_F(EntryApplication, EachEntryPositionsTheTargetAfreshAndReopensItsDataFile) {
  // The four entries reuse one target and one data file. At 96, 4 bytes end exactly at 100; at 97
  // they would end at 101, so that entry fails. The entry at 2 after it still patches, while the
  // flag set at 97 stays set.
  const std::string target_bytes = DistinctBytes(kTargetSize, 9);
  Write("target.bin", target_bytes);
  Write("data.bin", "abcd");
  BinaryFile target = OpenTarget(kForward);

  bool any_entry_failed = false;
  ApplyEntry(50, "data.bin", kForward, target, any_entry_failed);
  ApplyEntry(96, "data.bin", kForward, target, any_entry_failed);
  ApplyEntry(97, "data.bin", kForward, target, any_entry_failed);
  ApplyEntry(2, "data.bin", kForward, target, any_entry_failed);
  target.Close();

  EXPECT_EQ(Output(),
            "OK: Patched at offset 50; bytes: 4\r\nOK: Patched at offset 96; bytes: 4\r\n"
            "ERROR: an offset too big!\r\nOK: Patched at offset 2; bytes: 4\r\n");
  EXPECT_TRUE(any_entry_failed);
  std::string expected = target_bytes;
  expected.replace(50, 4, "abcd");
  expected.replace(96, 4, "abcd");
  expected.replace(2, 4, "abcd");
  EXPECT_EQ(Read("target.bin"), expected);
}

// The first reverse entry finds no new.bin and creates it empty with a warning. The second finds
// that empty file and skips with 0 bytes instead of warning again.
TEST_F(EntryApplication, ADataFileCreatedInReverseIsAnEmptyDataFileForTheNextEntry) {
  Write("target.bin", DistinctBytes(kTargetSize, 10));
  BinaryFile target = OpenTarget(kReverse);

  bool any_entry_failed = false;
  ApplyEntry(7, "new.bin", kReverse, target, any_entry_failed);
  ApplyEntry(7, "new.bin", kReverse, target, any_entry_failed);

  EXPECT_EQ(Output(), "WARNING: new data file created (new.bin)\r\nSKIP: offset 7; bytes: 0\r\n");
  EXPECT_FALSE(any_entry_failed);
  EXPECT_EQ(fs::file_size("new.bin"), 0u);
}

}  // namespace
}  // namespace tarnwick
