// The win32 platform files on real files in a scratch folder, run under Wine or on Windows:
// exclusive use by share modes, names that designate nothing, positional transfers at the end of
// the data, and the conversion of the report. Where Wine differs from Windows, the case says so.
#include "platform/platform.h"

#define WIN32_LEAN_AND_MEAN
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/open_kind.h"
#include "tests/support/row_names.h"
#include "tests/support/scratch_folder.h"

namespace tarnwick::platform {
namespace {

using test_support::ScratchFolder;

constexpr int kSharingViolation = ERROR_SHARING_VIOLATION;  // 32
constexpr int kFileExists = ERROR_FILE_EXISTS;              // 80
constexpr int kInvalidName = ERROR_INVALID_NAME;            // 123

// --- Exclusive use -------------------------------------------------------------------------------

using test_support::OpenAs;
using test_support::OpenKind;

struct ShareRow {
  const char* name;
  OpenKind first;
  OpenKind second;
  int second_error;  // 0: the second open succeeds
};

using tarnwick::test_support::PrintTo;

class ShareModeRows : public ::testing::TestWithParam<ShareRow> {};

// The first handle stays open while the second open is tried; once it is closed, the second open
// succeeds whatever the kinds.
TEST_P(ShareModeRows, AdmitOnlyReadersBesideTheList) {
  const ShareRow& row = GetParam();
  ScratchFolder scratch;
  const std::string name = scratch.Write("file.bin", "bytes");
  Opened first = OpenAs(row.first, name);
  ASSERT_EQ(first.error, 0);

  Opened second = OpenAs(row.second, name);
  EXPECT_EQ(second.error, row.second_error);
  EXPECT_EQ(second.file.IsOpen(), row.second_error == 0);

  EXPECT_EQ(Close(first.file), 0);
  Opened after = OpenAs(row.second, name);
  EXPECT_EQ(after.error, 0);
}

INSTANTIATE_TEST_SUITE_P(
    TwoOpens, ShareModeRows,
    ::testing::Values(ShareRow{"ListThenList", OpenKind::SharedRead, OpenKind::SharedRead, 0},
                      ShareRow{"ListThenReader", OpenKind::SharedRead, OpenKind::ExclusiveRead,
                               kSharingViolation},
                      ShareRow{"ListThenWriter", OpenKind::SharedRead, OpenKind::ExclusiveReadWrite,
                               kSharingViolation},
                      ShareRow{"ReaderThenList", OpenKind::ExclusiveRead, OpenKind::SharedRead,
                               kSharingViolation},
                      ShareRow{"ReaderThenReader", OpenKind::ExclusiveRead, OpenKind::ExclusiveRead,
                               kSharingViolation},
                      ShareRow{"WriterThenReader", OpenKind::ExclusiveReadWrite,
                               OpenKind::ExclusiveRead, kSharingViolation},
                      ShareRow{"WriterThenList", OpenKind::ExclusiveReadWrite, OpenKind::SharedRead,
                               kSharingViolation}),
    tarnwick::test_support::RowName());

TEST(CreateExclusive, MakesAnEmptyFileHeldForExclusiveUse) {
  ScratchFolder scratch;
  const std::string name = scratch / "new.bin";
  Opened created = CreateExclusive(name);
  ASSERT_EQ(created.error, 0);
  EXPECT_EQ(SizeOf(created.file), 0);
  EXPECT_EQ(LookUpName(name), NameKind::Other);
  EXPECT_EQ(OpenExclusive(name, Access::Read).error, kSharingViolation);
}

TEST(CreateExclusive, NeverEmptiesAFileThatExists) {
  ScratchFolder scratch;
  const std::string name = scratch.Write("old.bin", "keep");
  const Opened created = CreateExclusive(name);
  EXPECT_EQ(created.error, kFileExists);
  EXPECT_FALSE(created.file.IsOpen());
  EXPECT_EQ(scratch.Read("old.bin"), "keep");
}

// A file that another open holds is still present: the lookup opens nothing.
TEST(OpenExclusiveIfPresent, AHeldFileIsPresentAndRefused) {
  ScratchFolder scratch;
  const std::string name = scratch.Write("held.bin", "held");
  const Opened holder = OpenExclusive(name, Access::Read);
  ASSERT_EQ(holder.error, 0);
  EXPECT_EQ(LookUpName(name), NameKind::Other);
  const Opened opened = OpenExclusiveIfPresent(name, Access::ReadWrite);
  EXPECT_FALSE(opened.absent);
  EXPECT_EQ(opened.error, kSharingViolation);
}

TEST(OpenExclusiveIfPresent, AFolderOrAMissingNameIsAbsent) {
  ScratchFolder scratch;
  CreateDirectoryA((scratch / "folder").c_str(), nullptr);
  for (const std::string& name : {scratch / "folder", scratch / "missing.bin"}) {
    const Opened opened = OpenExclusiveIfPresent(name, Access::ReadWrite);
    EXPECT_TRUE(opened.absent) << name;
    EXPECT_EQ(opened.error, 0) << name;
    EXPECT_FALSE(opened.file.IsOpen()) << name;
  }
}

// --- Names ---------------------------------------------------------------------------------------

// Cut short at its byte 0, the name would designate "file.bin", which exists: neither the lookup
// nor an open may reach it, and nothing may be created in its place.
TEST(NamesHoldingByteZero, DesignateNoFile) {
  ScratchFolder scratch;
  scratch.Write("file.bin", "bytes");
  std::string name = scratch / "file.bin";
  name.push_back('\0');
  name.append(".old");
  EXPECT_EQ(LookUpName(name), NameKind::Absent);
  EXPECT_EQ(OpenSharedForReading(name).error, kInvalidName);
  EXPECT_EQ(OpenExclusive(name, Access::ReadWrite).error, kInvalidName);
  EXPECT_EQ(CreateExclusive(name).error, kInvalidName);
  EXPECT_TRUE(OpenExclusiveIfPresent(name, Access::Read).absent);
  EXPECT_EQ(scratch.Read("file.bin"), "bytes");
}

struct LookUpRow {
  const char* name;
  std::string entry;  // relative to the scratch folder, which holds file.txt and folder\ .
  NameKind kind;
};

using tarnwick::test_support::PrintTo;

class LookUpRows : public ::testing::TestWithParam<LookUpRow> {};

TEST_P(LookUpRows, AnswerWithoutPatterns) {
  ScratchFolder scratch;
  scratch.Write("file.txt", "x");
  CreateDirectoryA((scratch / "folder").c_str(), nullptr);
  const std::string name = GetParam().entry.empty() ? "" : scratch / GetParam().entry;
  EXPECT_EQ(LookUpName(name), GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(
    Names, LookUpRows,
    ::testing::Values(LookUpRow{"File", "file.txt", NameKind::Other},
                      LookUpRow{"Folder", "folder", NameKind::Directory},
                      LookUpRow{"Missing", "missing.txt", NameKind::Absent},
                      LookUpRow{"MissingFolderOnTheWay", "none\\file.txt", NameKind::Absent},
                      LookUpRow{"Empty", "", NameKind::Absent},
                      // Wildcards match nothing, even where a file would match them.
                      LookUpRow{"Star", "*.txt", NameKind::Absent},
                      LookUpRow{"QuestionMark", "file.tx?", NameKind::Absent}),
    tarnwick::test_support::RowName());

TEST(FolderEntries, ListsTheNamesWithoutDots) {
  ScratchFolder scratch;
  scratch.Write("a.bin", "");
  scratch.Write("sub\\b.bin", "");
  int error = -1;
  std::vector<std::string> entries = FolderEntries(scratch.path().string(), error);
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(error, 0);
  EXPECT_EQ(entries, (std::vector<std::string>{"a.bin", "sub"}));

  FolderEntries(scratch / "missing", error);
  EXPECT_EQ(error, ERROR_PATH_NOT_FOUND);
}

// --- Transfers -----------------------------------------------------------------------------------

// A positional read at or past the end fails with ERROR_HANDLE_EOF: that is the end of the data,
// a short count without an error.
TEST(ReadAt, StopsAtTheEndWithoutAnError) {
  ScratchFolder scratch;
  Opened opened = OpenExclusive(scratch.Write("ten.bin", "0123456789"), Access::Read);
  ASSERT_EQ(opened.error, 0);
  char buffer[16] = {};

  const Result across_the_end = ReadAt(opened.file, 6, buffer, sizeof buffer);
  EXPECT_EQ(across_the_end.error, 0);
  EXPECT_EQ(across_the_end.value, 4);
  EXPECT_EQ(std::string(buffer, 4), "6789");

  for (const int64_t position : {int64_t{10}, int64_t{1} << 40}) {
    const Result past_the_end = ReadAt(opened.file, position, buffer, sizeof buffer);
    EXPECT_EQ(past_the_end.error, 0) << position;
    EXPECT_EQ(past_the_end.value, 0) << position;
  }
}

TEST(WriteAt, PutsTheBytesAtThePositionAndNowhereElse) {
  ScratchFolder scratch;
  const std::string name = scratch.Write("target.bin", "..........");
  Opened opened = OpenExclusive(name, Access::ReadWrite);
  ASSERT_EQ(opened.error, 0);
  const Result written = WriteAt(opened.file, 3, "abc", 3);
  EXPECT_EQ(written.error, 0);
  EXPECT_EQ(written.value, 3);
  EXPECT_EQ(SyncData(opened.file), 0);
  EXPECT_EQ(Close(opened.file), 0);
  EXPECT_EQ(scratch.Read("target.bin"), "...abc....");
}

// FlushFileBuffers refuses a handle without write access; a file opened for reading has nothing
// to make durable.
TEST(SyncData, OfAFileOpenForReadingIsNoFailure) {
  ScratchFolder scratch;
  Opened opened = OpenExclusive(scratch.Write("data.bin", "data"), Access::Read);
  ASSERT_EQ(opened.error, 0);
  EXPECT_EQ(SyncData(opened.file), 0);
}

TEST(SizeOf, IsTheLengthOfADiskFileAndZeroForADevice) {
  ScratchFolder scratch;
  const Opened file = OpenExclusive(scratch.Write("five.bin", "12345"), Access::Read);
  ASSERT_EQ(file.error, 0);
  EXPECT_EQ(SizeOf(file.file), 5);
  const Opened device = OpenSharedForReading("NUL");
  ASSERT_EQ(device.error, 0);
  EXPECT_EQ(SizeOf(device.file), 0);
}

// A list read from a pipe: once the writer has gone, the read fails with ERROR_BROKEN_PIPE (109),
// which is the end of the file.
TEST(ReadSome, APipeWhoseWriterHasGoneReadsAsTheEnd) {
  const std::string pipe_name =
      "\\\\.\\pipe\\tarnwick-list-" + std::to_string(GetCurrentProcessId());
  const HANDLE writer = CreateNamedPipeA(pipe_name.c_str(), PIPE_ACCESS_OUTBOUND,
                                         PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  Opened list = OpenSharedForReading(pipe_name);
  ASSERT_EQ(list.error, 0);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(writer, "8\r\n", 3, &written, nullptr));
  CloseHandle(writer);

  char buffer[128];
  const Result bytes = ReadSome(list.file, buffer, sizeof buffer);
  EXPECT_EQ(bytes.error, 0);
  ASSERT_EQ(bytes.value, 3);
  EXPECT_EQ(std::string(buffer, 3), "8\r\n");
  const Result end = ReadSome(list.file, buffer, sizeof buffer);
  EXPECT_EQ(end.error, 0);
  EXPECT_EQ(end.value, 0);
}

// --- Errors and the report -----------------------------------------------------------------------

// The companions show these words: 32 is a sharing violation here, a broken pipe on Linux; the
// runtime's short-transfer codes read as the end of the file and a full disk, not as the system's
// meanings of 100 and 101.
TEST(SystemErrorText, GivesTheSystemsWordsWithoutTheLineEnd) {
  // Windows words it "...being used by another process"; Wine, "Sharing violation".
  const std::string sharing = SystemErrorText(ERROR_SHARING_VIOLATION);
  EXPECT_TRUE(sharing.find("being used by another process") != std::string::npos ||
              sharing == "Sharing violation")
      << sharing;
  EXPECT_EQ(SystemErrorText(ShortReadError()), SystemErrorText(ERROR_HANDLE_EOF));
  EXPECT_EQ(SystemErrorText(ShortWriteError()), SystemErrorText(ERROR_DISK_FULL));
  for (const int error : {static_cast<int>(ERROR_SHARING_VIOLATION),
                          static_cast<int>(ERROR_FILE_NOT_FOUND), ShortReadError()}) {
    const std::string text = SystemErrorText(error);
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.back(), '\n');
    EXPECT_NE(text.back(), '.');
  }
}

// The ANSI code page is 1252 and the OEM one 437 under Wine in a C.UTF-8 or English locale, and on
// Windows set up for Western Europe or the United States.
TEST(ForReportConsole, ConvertsFromTheAnsiToTheOemCodePage) {
  if (GetACP() != 1252 || GetOEMCP() != 437) {
    GTEST_SKIP() << "the code pages are " << GetACP() << " and " << GetOEMCP();
  }
  EXPECT_EQ(ForReportConsole("Tarnw\xe9"
                             "ck.exe at 0000ABCD.\r\n"),
            "Tarnw\x82"
            "ck.exe at 0000ABCD.\r\n");
  EXPECT_EQ(ForReportConsole(""), "");
}

TEST(OwnExecutablePath, IsTheFullPathOfThisProgram) {
  const std::string path = OwnExecutablePath();
  EXPECT_EQ(LookUpName(path), NameKind::Other) << path;
  const std::string module = OwnModuleName();
  EXPECT_EQ(module, "platform_win32_test.exe");
  ASSERT_GT(path.size(), module.size());
  EXPECT_EQ(path.substr(path.size() - module.size() - 1, 1), "\\");
  EXPECT_EQ(path.substr(path.size() - module.size()), module);
}

// An address of this program's code is a distance into its image, within the image's size.
TEST(ImageOffsetOf, CountsFromTheStartOfTheLoadedImage) {
  const auto* image = reinterpret_cast<const unsigned char*>(GetModuleHandleA(nullptr));
  const auto* nt_headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(
      image + reinterpret_cast<const IMAGE_DOS_HEADER*>(image)->e_lfanew);
  const uint64_t offset = ImageOffsetOf(reinterpret_cast<const void*>(&LookUpName));
  EXPECT_GT(offset, 0u);
  EXPECT_LT(offset, nt_headers->OptionalHeader.SizeOfImage);
}

}  // namespace
}  // namespace tarnwick::platform
