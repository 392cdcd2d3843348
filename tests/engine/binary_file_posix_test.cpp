// Binary files through the POSIX call table and on POSIX special files: the transfers asked of
// the system, interrupted and partial transfers, a full disk, the null device and FIFOs. The rest
// of their behaviour is in tests/binary_file_test.cpp.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/failure.h"
#include "engine/binary_file.h"
#include "platform/syscalls_posix.h"
#include "platform/testing/syscalls_restored.h"
#include "tests/support/distinct_bytes.h"
#include "tests/support/scratch_folder.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

using platform_testing::SyscallsRestored;
using test_support::DistinctBytes;
using test_support::ScratchFolder;

// One positional transfer as the system was asked for it.
struct Transfer {
  size_t count;
  off_t position;
  bool operator==(const Transfer&) const = default;
};

std::vector<Transfer> g_reads;
std::vector<Transfer> g_writes;

ssize_t RecordedPread(int fd, void* buffer, size_t n, off_t position) {
  g_reads.push_back({n, position});
  return platform::RealSyscalls().pread(fd, buffer, n, position);
}

ssize_t RecordedPwrite(int fd, const void* buffer, size_t n, off_t position) {
  g_writes.push_back({n, position});
  return platform::RealSyscalls().pwrite(fd, buffer, n, position);
}

// A copy inside the system is one read and one write of the same bytes.
ssize_t RecordedCopyFileRange(int source, off_t* source_position, int destination,
                              off_t* destination_position, size_t n, unsigned flags) {
  g_reads.push_back({n, *source_position});
  g_writes.push_back({n, *destination_position});
  return platform::RealSyscalls().copy_file_range(source, source_position, destination,
                                                  destination_position, n, flags);
}

void RecordTransfers() {
  g_reads.clear();
  g_writes.clear();
  platform::Syscalls().pread = RecordedPread;
  platform::Syscalls().pwrite = RecordedPwrite;
  platform::Syscalls().copy_file_range = RecordedCopyFileRange;
}

// Runs `work` in a child process; true when the child ended with status 0 within the time.
bool FinishesWithin(double seconds, const std::function<bool()>& work) {
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) _exit(work() ? 0 : 1);
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) {
      return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (static_cast<double>(now.tv_sec - start.tv_sec) +
            static_cast<double>(now.tv_nsec - start.tv_nsec) / 1e9 >
        seconds) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
      return false;
    }
    usleep(2000);
  }
}

// --- Size and position -------------------------------------------------------------------------

TEST(BinaryFileSize, IsZeroForTheNullDeviceAndAFifo) {
  ScratchFolder scratch;
  BinaryFile null_device = BinaryFile::OpenForReading("/dev/null");
  EXPECT_EQ(null_device.Size(), 0);

  ASSERT_EQ(mkfifo((scratch / "fifo").c_str(), 0600), 0);
  // Holding both ends here keeps the open from depending on how the file layer opens a FIFO.
  const int both_ends = open((scratch / "fifo").c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(both_ends, 0);
  ASSERT_EQ(write(both_ends, "queued", 6), 6);
  {
    BinaryFile fifo = BinaryFile::OpenForReading(scratch / "fifo");
    EXPECT_EQ(fifo.Size(), 0) << "bytes waiting in a FIFO are no length";
    EXPECT_EQ(fifo.Position(), 0);
  }
  close(both_ends);
}

// --- Copies ------------------------------------------------------------------------------------

TEST(BinaryFileCopy, MovesChunksOfAtMost61440BytesWithTheSameResultAsOneStep) {
  constexpr int64_t kCount = 2 * 61440 + 1;
  ScratchFolder scratch;
  const std::string source_bytes = DistinctBytes(kCount, 3);
  BinaryFile source = BinaryFile::OpenForReading(scratch.Write("source.bin", source_bytes));
  BinaryFile destination = BinaryFile::OpenForReadingAndWriting(
      scratch.Write("destination.bin", std::string(kCount, '-')));

  {
    SyscallsRestored restored;
    RecordTransfers();
    CopyBytes(source, destination, kCount);
  }
  const std::vector<Transfer> chunks = {{61440, 0}, {61440, 61440}, {1, 122880}};
  EXPECT_EQ(g_reads, chunks);
  EXPECT_EQ(g_writes, chunks);
  EXPECT_EQ(source.Position(), kCount);
  EXPECT_EQ(destination.Position(), kCount);
  EXPECT_EQ(scratch.Read("destination.bin"), source_bytes);
}

TEST(BinaryFileCopy, StartsAtEachFilesOwnPositionAndLeavesTheRestAlone) {
  ScratchFolder scratch;
  const std::string source_bytes = DistinctBytes(100, 4);
  const std::string destination_bytes = DistinctBytes(70000, 5);
  BinaryFile source = BinaryFile::OpenForReading(scratch.Write("source.bin", source_bytes));
  BinaryFile destination =
      BinaryFile::OpenForReadingAndWriting(scratch.Write("destination.bin", destination_bytes));
  source.SeekFromStart(30);
  destination.SeekFromStart(65000);

  {
    SyscallsRestored restored;
    RecordTransfers();
    CopyBytes(source, destination, 50);
  }
  EXPECT_EQ(g_reads, (std::vector<Transfer>{{50, 30}}));
  EXPECT_EQ(g_writes, (std::vector<Transfer>{{50, 65000}}));
  EXPECT_EQ(source.Position(), 80);
  EXPECT_EQ(destination.Position(), 65050);
  std::string expected = destination_bytes;
  expected.replace(65000, 50, source_bytes.substr(30, 50));
  EXPECT_EQ(scratch.Read("destination.bin"), expected);
}

// The system may move fewer bytes than asked, or be interrupted; the copy goes on until every
// byte has moved.
int g_interruptions_left = 0;

ssize_t InterruptedThenPartialPread(int fd, void* buffer, size_t n, off_t position) {
  if (g_interruptions_left > 0) {
    --g_interruptions_left;
    errno = EINTR;
    return -1;
  }
  return platform::RealSyscalls().pread(fd, buffer, std::min<size_t>(n, 1000), position);
}

ssize_t InterruptedThenPartialPwrite(int fd, const void* buffer, size_t n, off_t position) {
  if (g_interruptions_left > 0) {
    --g_interruptions_left;
    errno = EINTR;
    return -1;
  }
  return platform::RealSyscalls().pwrite(fd, buffer, std::min<size_t>(n, 777), position);
}

TEST(BinaryFileCopy, GoesOnAfterInterruptionsAndPartialTransfers) {
  constexpr int64_t kCount = 61440 + 4321;
  ScratchFolder scratch;
  const std::string source_bytes = DistinctBytes(kCount, 7);
  BinaryFile source = BinaryFile::OpenForReading(scratch.Write("source.bin", source_bytes));
  BinaryFile destination = BinaryFile::OpenForReadingAndWriting(
      scratch.Write("destination.bin", std::string(kCount, '-')));
  {
    SyscallsRestored restored;
    g_interruptions_left = 3;
    platform::Syscalls().pread = InterruptedThenPartialPread;
    platform::Syscalls().pwrite = InterruptedThenPartialPwrite;
    CopyBytes(source, destination, kCount);
  }
  EXPECT_EQ(scratch.Read("destination.bin"), source_bytes);
  EXPECT_EQ(destination.Position(), kCount);
}

ssize_t FullDiskPwrite(int, const void*, size_t, off_t) {
  errno = ENOSPC;
  return -1;
}

ssize_t FullDiskCopyFileRange(int, off_t*, int, off_t*, size_t, unsigned) {
  errno = ENOSPC;
  return -1;
}

TEST(BinaryFileCopy, AWriteThatFailsRaisesTheSystemsError) {
  ScratchFolder scratch;
  BinaryFile source = BinaryFile::OpenForReading(scratch.Write("source.bin", "abc"));
  BinaryFile destination =
      BinaryFile::OpenForReadingAndWriting(scratch.Write("destination.bin", "xyz"));
  SyscallsRestored restored;
  platform::Syscalls().pwrite = FullDiskPwrite;
  platform::Syscalls().copy_file_range = FullDiskCopyFileRange;
  try {
    CopyBytes(source, destination, 3);
    ADD_FAILURE() << "the copy went through";
  } catch (const IoFailure& failure) {
    EXPECT_EQ(failure.code(), ENOSPC);
  }
}

// --- The copy path -----------------------------------------------------------------------------
// Which calls a copy makes, watched through the call table: one copy_file_range a step between
// two regular files, one pread and one pwrite a step through the buffer otherwise or where the
// kernel cannot copy, never more than 61440 bytes a call either way.

// How the watched copy_file_range behaves: after `whole_calls` calls that copy as the system
// does, each call fails with `error`, or copies nothing when `error` is 0. A negative
// `whole_calls` never stops copying; `partial` moves at most that many bytes a call.
struct KernelCopyBehaviour {
  int whole_calls = -1;
  int error = 0;
  size_t partial = 0;
  int interruptions = 0;  // calls that fail with EINTR first
};

std::vector<size_t> g_kernel_copies;  // the counts that copy_file_range was asked to move
KernelCopyBehaviour g_kernel_copy;

ssize_t WatchedCopyFileRange(int source, off_t* source_position, int destination,
                             off_t* destination_position, size_t n, unsigned flags) {
  g_kernel_copies.push_back(n);
  if (g_kernel_copy.interruptions > 0) {
    --g_kernel_copy.interruptions;
    errno = EINTR;
    return -1;
  }
  if (g_kernel_copy.whole_calls >= 0 &&
      g_kernel_copies.size() > static_cast<size_t>(g_kernel_copy.whole_calls)) {
    if (g_kernel_copy.error == 0) return 0;
    errno = g_kernel_copy.error;
    return -1;
  }
  if (g_kernel_copy.partial > 0) n = std::min(n, g_kernel_copy.partial);
  return platform::RealSyscalls().copy_file_range(source, source_position, destination,
                                                  destination_position, n, flags);
}

// Until destroyed: the buffer's reads and writes recorded in g_reads and g_writes, and the kernel
// copies, which behave as told, apart in g_kernel_copies.
class CopyPathWatched {
 public:
  explicit CopyPathWatched(KernelCopyBehaviour behaviour = {}) {
    RecordTransfers();
    g_kernel_copies.clear();
    g_kernel_copy = behaviour;
    platform::Syscalls().copy_file_range = WatchedCopyFileRange;
  }

 private:
  SyscallsRestored restored_;
};

constexpr size_t kChunk = 61440;
constexpr int64_t kTwoChunksAndOne = 2 * 61440 + 1;
const std::vector<size_t> kTwoChunksAndOneSteps = {kChunk, kChunk, 1};

// The buffer's transfers of a copy between two files at position 0, from its step `first` on.
std::vector<Transfer> BufferSteps(size_t first) {
  std::vector<Transfer> steps;
  off_t position = 0;
  for (size_t i = 0; i < kTwoChunksAndOneSteps.size(); ++i) {
    if (i >= first) steps.push_back({kTwoChunksAndOneSteps[i], position});
    position += static_cast<off_t>(kTwoChunksAndOneSteps[i]);
  }
  return steps;
}

TEST(BinaryFileCopyPath, BetweenRegularFilesEachStepIsOneKernelCopyOfAtMost61440Bytes) {
  ScratchFolder scratch;
  const std::string source_bytes = DistinctBytes(kTwoChunksAndOne + 7, 11);
  const std::string destination_bytes = DistinctBytes(kTwoChunksAndOne + 3, 12);
  BinaryFile source = BinaryFile::OpenForReading(scratch.Write("source.bin", source_bytes));
  BinaryFile destination =
      BinaryFile::OpenForReadingAndWriting(scratch.Write("destination.bin", destination_bytes));
  source.SeekFromStart(7);
  destination.SeekFromStart(3);
  {
    CopyPathWatched watched;
    CopyBytes(source, destination, kTwoChunksAndOne);
  }
  EXPECT_EQ(g_kernel_copies, kTwoChunksAndOneSteps);
  EXPECT_TRUE(g_reads.empty());
  EXPECT_TRUE(g_writes.empty());
  EXPECT_EQ(source.Position(), kTwoChunksAndOne + 7);
  EXPECT_EQ(destination.Position(), kTwoChunksAndOne + 3);
  EXPECT_EQ(scratch.Read("destination.bin"),
            destination_bytes.substr(0, 3) + source_bytes.substr(7));
}

TEST(BinaryFileCopyPath, FromACharacterDeviceTheBufferCarriesTheBytesInSteps) {
  ScratchFolder scratch;
  BinaryFile source = BinaryFile::OpenForReading("/dev/zero");
  BinaryFile destination = BinaryFile::OpenForReadingAndWriting(
      scratch.Write("destination.bin", std::string(kTwoChunksAndOne, '-')));
  {
    CopyPathWatched watched;
    CopyBytes(source, destination, kTwoChunksAndOne);
  }
  EXPECT_TRUE(g_kernel_copies.empty()) << "the kernel was asked to copy from a device";
  EXPECT_EQ(g_reads, BufferSteps(0));
  EXPECT_EQ(g_writes, BufferSteps(0));
  EXPECT_EQ(scratch.Read("destination.bin"), std::string(kTwoChunksAndOne, '\0'));
}

TEST(BinaryFileCopyPath, PartialAndInterruptedKernelCopiesAreContinued) {
  ScratchFolder scratch;
  const std::string source_bytes = DistinctBytes(kTwoChunksAndOne, 13);
  BinaryFile source = BinaryFile::OpenForReading(scratch.Write("source.bin", source_bytes));
  BinaryFile destination = BinaryFile::OpenForReadingAndWriting(
      scratch.Write("destination.bin", std::string(kTwoChunksAndOne, '-')));
  {
    CopyPathWatched watched({.partial = 50000, .interruptions = 2});
    CopyBytes(source, destination, kTwoChunksAndOne);
  }
  EXPECT_EQ(scratch.Read("destination.bin"), source_bytes);
  EXPECT_EQ(destination.Position(), kTwoChunksAndOne);
  EXPECT_TRUE(g_reads.empty()) << "a partial kernel copy fell back to the buffer";
  ASSERT_FALSE(g_kernel_copies.empty());
  EXPECT_LE(*std::ranges::max_element(g_kernel_copies), kChunk);
}

// The kernel refuses to copy between the two files, at the first step or after one: the rest of
// the copy goes through the buffer, from where the kernel stopped, with the same bytes as a
// copy that never met the refusal.
struct RefusalRow {
  const char* error_name;
  int error;
  int whole_calls;  // kernel copies that go through before the refusal
};

std::string RefusalRowName(const RefusalRow& row) {
  return std::string(row.error_name) + (row.whole_calls == 0 ? "AtTheFirstStep" : "AfterOneStep");
}

void PrintTo(const RefusalRow& row, std::ostream* out) { *out << RefusalRowName(row); }

class BinaryFileKernelCopyRefused : public ::testing::TestWithParam<RefusalRow> {};

TEST_P(BinaryFileKernelCopyRefused, TheBufferCarriesTheRestOfThatCopy) {
  const RefusalRow& row = GetParam();
  ScratchFolder scratch;
  const std::string source_bytes = DistinctBytes(kTwoChunksAndOne, 14);
  BinaryFile source = BinaryFile::OpenForReading(scratch.Write("source.bin", source_bytes));
  BinaryFile destination = BinaryFile::OpenForReadingAndWriting(
      scratch.Write("destination.bin", std::string(kTwoChunksAndOne, '-')));
  {
    CopyPathWatched watched({.whole_calls = row.whole_calls, .error = row.error});
    CopyBytes(source, destination, kTwoChunksAndOne);
  }
  EXPECT_EQ(scratch.Read("destination.bin"), source_bytes);
  EXPECT_EQ(source.Position(), kTwoChunksAndOne);
  EXPECT_EQ(destination.Position(), kTwoChunksAndOne);
  // The refused call is the last one the kernel is asked to make for this copy.
  EXPECT_EQ(g_kernel_copies.size(), static_cast<size_t>(row.whole_calls) + 1);
  EXPECT_EQ(g_reads, BufferSteps(static_cast<size_t>(row.whole_calls)));
  EXPECT_EQ(g_writes, BufferSteps(static_cast<size_t>(row.whole_calls)));
}

INSTANTIATE_TEST_SUITE_P(
    Errors, BinaryFileKernelCopyRefused,
    ::testing::Values(RefusalRow{"EXDEV", EXDEV, 0}, RefusalRow{"EINVAL", EINVAL, 0},
                      RefusalRow{"ENOSYS", ENOSYS, 0}, RefusalRow{"EOPNOTSUPP", EOPNOTSUPP, 0},
                      RefusalRow{"EXDEV", EXDEV, 1}, RefusalRow{"EINVAL", EINVAL, 1},
                      RefusalRow{"ENOSYS", ENOSYS, 1}, RefusalRow{"EOPNOTSUPP", EOPNOTSUPP, 1}),
    [](const auto& row_info) { return RefusalRowName(row_info.param); });

TEST(BinaryFileKernelCopyRefusedOnce, TheNextCopyTriesTheKernelAgain) {
  ScratchFolder scratch;
  BinaryFile source = BinaryFile::OpenForReading(scratch.Write("source.bin", "abcdef"));
  BinaryFile destination =
      BinaryFile::OpenForReadingAndWriting(scratch.Write("destination.bin", "------"));
  CopyPathWatched watched({.whole_calls = 0, .error = EXDEV});
  CopyBytes(source, destination, 3);
  g_kernel_copy = {};
  CopyBytes(source, destination, 3);
  EXPECT_EQ(g_kernel_copies, (std::vector<size_t>{3, 3}));
  EXPECT_EQ(g_writes, (std::vector<Transfer>{{3, 0}}));
  EXPECT_EQ(scratch.Read("destination.bin"), "abcdef");
}

// A kernel copy that moves nothing before the count is reached found the source's end: the copy
// fails then and there, without trying the buffer, and what was copied before stays.
TEST(BinaryFileKernelCopyOfNothing, IsAShortCopyThatFails) {
  for (const int whole_calls : {0, 1}) {
    SCOPED_TRACE(std::to_string(whole_calls) + " whole kernel copies first");
    ScratchFolder scratch;
    const std::string source_bytes = DistinctBytes(kTwoChunksAndOne, 15);
    const std::string destination_bytes(kTwoChunksAndOne, '-');
    BinaryFile source = BinaryFile::OpenForReading(scratch.Write("source.bin", source_bytes));
    BinaryFile destination =
        BinaryFile::OpenForReadingAndWriting(scratch.Write("destination.bin", destination_bytes));
    {
      CopyPathWatched watched({.whole_calls = whole_calls, .error = 0});
      EXPECT_THROW(CopyBytes(source, destination, kTwoChunksAndOne), IoFailure);
    }
    EXPECT_EQ(g_kernel_copies.size(), static_cast<size_t>(whole_calls) + 1);
    EXPECT_TRUE(g_reads.empty()) << "a short kernel copy went on through the buffer";
    EXPECT_TRUE(g_writes.empty());
    const size_t copied = static_cast<size_t>(whole_calls) * kChunk;
    EXPECT_EQ(scratch.Read("destination.bin"),
              source_bytes.substr(0, copied) + destination_bytes.substr(copied));
  }
}

// --- Syncing -----------------------------------------------------------------------------------

std::vector<int> g_synced;       // the descriptors that fdatasync was called on
std::vector<int> g_sync_errors;  // the errors of the next calls, in order; 0 lets one through

int WatchedFdatasync(int fd) {
  g_synced.push_back(fd);
  if (!g_sync_errors.empty()) {
    const int error = g_sync_errors.front();
    g_sync_errors.erase(g_sync_errors.begin());
    if (error != 0) {
      errno = error;
      return -1;
    }
  }
  return platform::RealSyscalls().fdatasync(fd);
}

class BinaryFileSync : public ::testing::Test {
 protected:
  void SetUp() override {
    g_synced.clear();
    g_sync_errors.clear();
    platform::Syscalls().fdatasync = WatchedFdatasync;
  }

  ScratchFolder scratch_;
  SyscallsRestored restored_;
};

TEST_F(BinaryFileSync, ARegularFileIsSyncedOnceACharacterDeviceNever) {
  BinaryFile regular = BinaryFile::OpenForReadingAndWriting(scratch_.Write("file.bin", "abc"));
  regular.Sync();
  EXPECT_EQ(g_synced.size(), 1u);
  BinaryFile device = BinaryFile::OpenForReadingAndWriting("/dev/null");
  device.Sync();
  EXPECT_EQ(g_synced.size(), 1u) << "a character device was synced";
}

TEST_F(BinaryFileSync, AnInterruptedSyncIsMadeAgain) {
  BinaryFile file = BinaryFile::OpenForReadingAndWriting(scratch_.Write("file.bin", "abc"));
  g_sync_errors = {EINTR, EINTR};
  EXPECT_NO_THROW(file.Sync());
  EXPECT_EQ(g_synced.size(), 3u);
}

TEST_F(BinaryFileSync, AFailedSyncRaisesTheSystemsError) {
  for (const int error : {EIO, ENOSPC}) {
    BinaryFile file = BinaryFile::OpenForReadingAndWriting(scratch_.Write("file.bin", "abc"));
    g_sync_errors = {error};
    try {
      file.Sync();
      ADD_FAILURE() << "the sync went through";
    } catch (const IoFailure& failure) {
      EXPECT_EQ(failure.code(), error);
    }
  }
}

// --- Special files -----------------------------------------------------------------------------

TEST(BinaryFileFifo, OpeningAFifoThatNobodyWritesNeverWaits) {
  ScratchFolder scratch;
  const std::string fifo = scratch / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_TRUE(FinishesWithin(5, [&] {
    BinaryFile opened = BinaryFile::OpenForReading(fifo);
    return opened.Size() == 0;
  })) << "open for reading";
  EXPECT_TRUE(FinishesWithin(5, [&] {
    BinaryFile opened = BinaryFile::OpenForReadingAndWriting(fifo);
    return opened.Size() == 0;
  })) << "open for reading and writing";
}

}  // namespace
}  // namespace tarnwick
