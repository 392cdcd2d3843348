// The patch list reader through the POSIX call table, on real files and pipes in a scratch folder:
// the reads it makes, how it holds the file, and how it fails.

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/failure.h"
#include "patchlist/patch_list_reader.h"
#include "platform/syscalls_posix.h"
#include "platform/testing/syscalls_restored.h"
#include "tests/support/patch_list_rows.h"
#include "tests/support/row_names.h"
#include "tests/support/scratch_folder.h"

namespace tarnwick {
namespace {

constexpr size_t kMostBytesPerRead = 128;

using test_support::ExpectTheEndStaysMet;
using test_support::kCtrlZ;
using test_support::kPaddedSize;
using test_support::LinesRows;
using test_support::ReadAsTheRunDoes;

using test_support::ScratchFolder;

// What one read through the system-call table asked for and got.
struct ReadCall {
  size_t asked;
  ssize_t result;
  std::string bytes;  // the bytes delivered
};

struct SpyState {
  std::vector<ReadCall> reads;
  size_t failing_read = 0;  // 1-based; 0: none fails
  int read_error = 0;
  int close_error = 0;  // 0: closes succeed
};

SpyState g_spy;

ssize_t RecordingRead(int fd, void* buffer, size_t n) {
  if (g_spy.reads.size() + 1 == g_spy.failing_read) {
    g_spy.reads.push_back({n, -1, ""});
    errno = g_spy.read_error;
    return -1;
  }
  const ssize_t result = platform::RealSyscalls().read(fd, buffer, n);
  const int error = errno;
  const size_t delivered = result > 0 ? static_cast<size_t>(result) : 0;
  g_spy.reads.push_back({n, result, std::string(static_cast<const char*>(buffer), delivered)});
  errno = error;
  return result;
}

// The descriptor is released all the same, as on Linux a failed close still releases it.
int FailingClose(int fd) {
  platform::RealSyscalls().close(fd);
  errno = g_spy.close_error;
  return -1;
}

// Puts a recording read (and, on request, a failing read or close) into the system-call table
// for its lifetime, and the previous entries back after.
class SyscallSpy {
 public:
  SyscallSpy() {
    g_spy = {};
    platform::Syscalls().read = RecordingRead;
  }
  SyscallSpy(const SyscallSpy&) = delete;
  SyscallSpy& operator=(const SyscallSpy&) = delete;

  void FailRead(size_t number, int error) {
    g_spy.failing_read = number;
    g_spy.read_error = error;
  }
  void FailClose(int error) {
    g_spy.close_error = error;
    platform::Syscalls().close = FailingClose;
  }
  const std::vector<ReadCall>& reads() const { return g_spy.reads; }

 private:
  platform_testing::SyscallsRestored restored_;
};

// The reads stay within the data: none asks for more than the buffer holds, and none follows the
// read that delivered the first Ctrl-Z or the one that met the end of the file.
void ExpectReadsStayWithinTheData(const std::vector<ReadCall>& reads) {
  for (size_t i = 0; i < reads.size(); ++i) {
    SCOPED_TRACE("read " + std::to_string(i + 1) + " of " + std::to_string(reads.size()));
    EXPECT_LE(reads[i].asked, kMostBytesPerRead);
    if (i + 1 == reads.size()) break;
    EXPECT_EQ(reads[i].bytes.find(kCtrlZ), std::string::npos) << "read again after a Ctrl-Z";
    EXPECT_NE(reads[i].result, 0) << "read again after the end of the file";
  }
}

// --- Reads within the data ------------------------------------------------------------------

class ReaderLines : public ::testing::TestWithParam<test_support::LinesRow> {};

// The lines themselves are checked in tests/patch_list_reader_test.cpp.
TEST_P(ReaderLines, ReadNothingBeyondTheData) {
  const test_support::LinesRow& row = GetParam();
  ScratchFolder scratch;
  const std::string list = scratch.Write("list.txt", row.bytes);
  SyscallSpy spy;
  PatchListReader reader;
  reader.OpenList(list);

  ReadAsTheRunDoes(reader);
  ExpectTheEndStaysMet(reader);
  reader.CloseList();

  ExpectReadsStayWithinTheData(spy.reads());
  EXPECT_EQ(PendingIoCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Lists, ReaderLines, ::testing::ValuesIn(LinesRows()),
                         tarnwick::test_support::RowName());

// --- Reads -----------------------------------------------------------------------------------

struct CtrlZRow {
  size_t position;  // 1-based position of the Ctrl-Z in the file
  size_t reads;     // the reads needed to reach it
};

void PrintTo(const CtrlZRow& row, std::ostream* out) { *out << "Ctrl-Z at byte " << row.position; }

class ReaderStopsAtCtrlZ : public ::testing::TestWithParam<CtrlZRow> {};

TEST_P(ReaderStopsAtCtrlZ, ReadsNothingBeyondIt) {
  const CtrlZRow& row = GetParam();
  std::string junk;
  while (junk.size() < 10 * 1024) junk += "0x20\nfix.bin\r\n";
  std::string before = "256\n16\n" + std::string(row.position, 'n');
  before.resize(row.position - 1);
  ScratchFolder scratch;
  const std::string list = scratch.Write("list.txt", before + kCtrlZ + junk);
  SyscallSpy spy;
  PatchListReader reader;
  reader.OpenList(list);

  ReadAsTheRunDoes(reader);
  ExpectTheEndStaysMet(reader);

  ASSERT_EQ(spy.reads().size(), row.reads);
  for (const ReadCall& read : spy.reads()) EXPECT_EQ(read.asked, kMostBytesPerRead);
  EXPECT_EQ(spy.reads().back().bytes.find(kCtrlZ), (row.position - 1) % kMostBytesPerRead);
  reader.CloseList();
}

INSTANTIATE_TEST_SUITE_P(Positions, ReaderStopsAtCtrlZ,
                         ::testing::Values(CtrlZRow{1, 1}, CtrlZRow{5, 1}, CtrlZRow{128, 1},
                                           CtrlZRow{129, 2}, CtrlZRow{300, 3}, CtrlZRow{1024, 8},
                                           CtrlZRow{1025, 9}));

// A list that is a pipe: its bytes arrive in pieces, at the writer's pace, until it closes.
struct PipeRow {
  const char* name;
  bool named;  // a FIFO in the scratch folder; otherwise an anonymous pipe reopened by its path
};

using tarnwick::test_support::PrintTo;

class ReaderOnAPipe : public ::testing::TestWithParam<PipeRow> {};

TEST_P(ReaderOnAPipe, ReadsItToItsEnd) {
  std::string bytes = "4096\r\n";
  std::vector<std::string> expected = {"4096"};
  for (int i = 0; i < 60; ++i) {
    bytes += std::to_string(i * 16) + "\ndata" + std::to_string(i) + ".bin\r\n";
    expected.push_back(std::to_string(i * 16));
    expected.push_back("data" + std::to_string(i) + ".bin");
  }
  bytes += "999\nlast.bin";
  expected.insert(expected.end(), {"999", "last.bin"});

  ScratchFolder scratch;
  std::string list;
  int feed = -1;
  int pipe_ends[2] = {-1, -1};
  if (GetParam().named) {
    list = scratch / "list.fifo";
    ASSERT_EQ(mkfifo(list.c_str(), 0600), 0);
    // Opened for reading and writing so that it does not wait for a reader, and so that a
    // writer exists before the list is read: the end comes only when the feed closes.
    feed = open(list.c_str(), O_RDWR | O_CLOEXEC);
  } else {
    ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
    feed = pipe_ends[1];
    list = "/proc/self/fd/" + std::to_string(pipe_ends[0]);
  }
  ASSERT_GE(feed, 0);

  SyscallSpy spy;
  PatchListReader reader;
  reader.OpenList(list);
  std::thread writer([&] {
    for (size_t at = 0, piece = 1; at < bytes.size(); at += piece, piece = piece * 3 % 257 + 1) {
      const size_t n = std::min(piece, bytes.size() - at);
      EXPECT_EQ(write(feed, bytes.data() + at, n), static_cast<ssize_t>(n));
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    close(feed);
  });
  const std::vector<std::string> lines = ReadAsTheRunDoes(reader);
  writer.join();
  EXPECT_EQ(lines, expected);
  ExpectTheEndStaysMet(reader);
  reader.CloseList();
  if (pipe_ends[0] >= 0) close(pipe_ends[0]);

  for (const ReadCall& read : spy.reads()) EXPECT_LE(read.asked, kMostBytesPerRead);
  EXPECT_EQ(PendingIoCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Pipes, ReaderOnAPipe,
                         ::testing::Values(PipeRow{"Fifo", true}, PipeRow{"AnonymousPipe", false}),
                         tarnwick::test_support::RowName());

// --- Opening and holding ---------------------------------------------------------------------

TEST(ReaderOpen, FailsWhileAnotherOpenHoldsTheListExclusively) {
  ScratchFolder scratch;
  const std::string list = scratch.Write("list.txt", "256\n");
  const int holder = open(list.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);

  PatchListReader reader;
  try {
    reader.OpenList(list);
    ADD_FAILURE() << "opened a list that another open holds";
  } catch (const IoFailure& failure) {
    EXPECT_EQ(failure.code(), EWOULDBLOCK);
  }
  EXPECT_EQ(PendingIoCode(), 0);
  close(holder);
}

// Other readers may share the open list; exclusive use of it waits until it is closed.
TEST(ReaderOpen, HoldsTheListSharedUntilClosed) {
  ScratchFolder scratch;
  const std::string list = scratch.Write("list.txt", "256\n16\nfix.bin\n");
  PatchListReader reader;
  reader.OpenList(list);
  PatchListReader other_reader;
  EXPECT_NO_THROW(other_reader.OpenList(list));
  EXPECT_EQ(other_reader.NextLine(), "256");
  other_reader.CloseList();

  const int other = open(list.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(other, 0);
  EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(reader.NextLine(), "256");
  reader.CloseList();
  EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  close(other);
}

// --- Failures --------------------------------------------------------------------------------

struct ReadFailureRow {
  const char* name;
  std::string bytes;
  size_t failing_read;  // 1-based
  int error;
  std::vector<std::string> steps;  // each operation's outcome, in the run's order
};

using tarnwick::test_support::PrintTo;

// The run's order of operations, each written down with its outcome, up to the first failure.
std::vector<std::string> StepsOfTheRun(PatchListReader& reader) {
  std::vector<std::string> steps;
  const char* operation = "NextLine";
  try {
    steps.push_back("NextLine " + reader.NextLine());
    for (;;) {
      operation = "AtEnd";
      const bool at_end = reader.AtEnd();
      steps.push_back(at_end ? "AtEnd true" : "AtEnd false");
      if (at_end) break;
      operation = "NextLine";
      steps.push_back("NextLine " + reader.NextLine());
      steps.push_back("NextLine " + reader.NextLine());
    }
  } catch (const IoFailure& failure) {
    steps.push_back(std::string(operation) + " raises " + std::to_string(failure.code()) + " " +
                    failure.message());
  }
  return steps;
}

std::vector<ReadFailureRow> ReadFailureRows() {
  const std::string eio = " raises " + std::to_string(EIO) + " I/O error " + std::to_string(EIO);
  const std::string long_name(300, 'n');
  return {
      {"FirstRead", "256\n16\nfix.bin\n", 1, EIO, {"NextLine" + eio}},
      {"LookAheadOfAtEnd",
       kPaddedSize + "\n16\nfix.bin\n",
       2,
       EIO,
       {"NextLine " + kPaddedSize, "AtEnd" + eio}},
      {"InsideANameLine",
       "256\n16\n" + long_name + "\n",
       3,
       EIO,
       {"NextLine 256", "AtEnd false", "NextLine 16", "NextLine" + eio}},
      {"LookAheadAfterACr", kPaddedSize + "\r\n16\nfix.bin\n", 2, EIO, {"NextLine" + eio}},
      {"AccessDenied",
       "256\n16\nfix.bin\n",
       1,
       EACCES,
       {"NextLine raises " + std::to_string(EACCES) + " File access denied"}},
      // A broken pipe is the end of the data, not a failure.
      {"BrokenPipeEndsTheData",
       "256\n16\n" + long_name + "\n32\nb\n",
       2,
       EPIPE,
       {"NextLine 256", "AtEnd false", "NextLine 16", "NextLine " + std::string(121, 'n'),
        "AtEnd true"}},
      {"InterruptedReadIsMadeAgain",
       "256\n16\nfix.bin\n",
       1,
       EINTR,
       {"NextLine 256", "AtEnd false", "NextLine 16", "NextLine fix.bin", "AtEnd true"}},
  };
}

class ReaderReadFailures : public ::testing::TestWithParam<ReadFailureRow> {};

TEST_P(ReaderReadFailures, RaiseFromTheOperationThatRead) {
  const ReadFailureRow& row = GetParam();
  ScratchFolder scratch;
  const std::string list = scratch.Write("list.txt", row.bytes);
  SyscallSpy spy;
  PatchListReader reader;
  reader.OpenList(list);
  spy.FailRead(row.failing_read, row.error);

  EXPECT_EQ(StepsOfTheRun(reader), row.steps);
  EXPECT_EQ(PendingIoCode(), 0);
  reader.CloseList();
}

INSTANTIATE_TEST_SUITE_P(Reads, ReaderReadFailures, ::testing::ValuesIn(ReadFailureRows()),
                         tarnwick::test_support::RowName());

TEST(ReaderClose, FailedCloseRaises) {
  ScratchFolder scratch;
  const std::string list = scratch.Write("list.txt", "256\n");
  SyscallSpy spy;
  PatchListReader reader;
  reader.OpenList(list);
  EXPECT_EQ(reader.NextLine(), "256");
  spy.FailClose(EIO);
  try {
    reader.CloseList();
    ADD_FAILURE() << "a failed close went unreported";
  } catch (const IoFailure& failure) {
    EXPECT_EQ(failure.code(), EIO);
  }
  EXPECT_EQ(PendingIoCode(), 0);
}

}  // namespace
}  // namespace tarnwick
