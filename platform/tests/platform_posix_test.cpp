// The POSIX platform files on real files in a scratch folder: exclusive use by flock, names that
// designate nothing or something else than a file, positional transfers at the end of the data,
// and lengths measured at the open and again. The win32 twin is platform_win32_test.cpp.
#include <errno.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/open_kind.h"
#include "tests/support/row_names.h"
#include "tests/support/scratch_folder.h"

namespace tarnwick::platform {
namespace {

namespace fs = std::filesystem;
using test_support::PrintTo;
using test_support::ScratchFolder;

// --- Exclusive use -------------------------------------------------------------------------------

using test_support::OpenAs;
using test_support::OpenKind;

struct HoldRow {
  const char* name;
  OpenKind first;
  OpenKind second;
  bool second_refused;
};

class FlockRows : public ::testing::TestWithParam<HoldRow> {};

// Two opens in one process are two holders to flock, as two programs are. The first stays open
// while the second is tried; once it is closed, the second open succeeds whatever the kinds.
TEST_P(FlockRows, AdmitOnlySharedHoldersBesideEachOther) {
  const HoldRow& row = GetParam();
  ScratchFolder scratch;
  const std::string name = scratch.Write("file.bin", "bytes");
  Opened first = OpenAs(row.first, name);
  ASSERT_EQ(first.error, 0);

  const Opened second = OpenAs(row.second, name);
  EXPECT_EQ(IsHeldElsewhere(second.error), row.second_refused) << second.error;
  EXPECT_EQ(second.file.IsOpen(), !row.second_refused);

  EXPECT_EQ(Close(first.file), 0);
  EXPECT_FALSE(first.file.IsOpen());
  EXPECT_EQ(OpenAs(row.second, name).error, 0);
}

INSTANTIATE_TEST_SUITE_P(
    TwoOpens, FlockRows,
    ::testing::Values(
        HoldRow{"SharedThenShared", OpenKind::SharedRead, OpenKind::SharedRead, false},
        HoldRow{"SharedThenReader", OpenKind::SharedRead, OpenKind::ExclusiveRead, true},
        HoldRow{"SharedThenWriter", OpenKind::SharedRead, OpenKind::ExclusiveReadWrite, true},
        HoldRow{"ReaderThenShared", OpenKind::ExclusiveRead, OpenKind::SharedRead, true},
        HoldRow{"ReaderThenReader", OpenKind::ExclusiveRead, OpenKind::ExclusiveRead, true},
        HoldRow{"WriterThenShared", OpenKind::ExclusiveReadWrite, OpenKind::SharedRead, true}),
    test_support::RowName());

TEST(IsHeldElsewhere, IsTheRefusalOfAFlockAndNoOtherError) {
  EXPECT_TRUE(IsHeldElsewhere(EWOULDBLOCK));
  for (const int error : {0, ENOENT, EACCES, EIO, EISDIR}) EXPECT_FALSE(IsHeldElsewhere(error));
}

TEST(CreateExclusive, MakesAnEmptyFileAndNeverEmptiesOneThatExists) {
  ScratchFolder scratch;
  Opened created = CreateExclusive(scratch / "new.bin");
  ASSERT_EQ(created.error, 0);
  EXPECT_EQ(SizeOf(created.file), 0);
  EXPECT_TRUE(created.file.IsRegular());
  EXPECT_TRUE(IsHeldElsewhere(OpenExclusive(scratch / "new.bin", Access::Read).error));

  const std::string old = scratch.Write("old.bin", "keep");
  const Opened again = CreateExclusive(old);
  EXPECT_EQ(again.error, EEXIST);
  EXPECT_FALSE(again.file.IsOpen());
  EXPECT_EQ(scratch.Read("old.bin"), "keep");
}

// A folder, a missing name and a name with a file where a folder of its path should be are absent:
// nothing is opened, created or held. A held file is present, and refused.
TEST(OpenExclusiveIfPresent, AnswersAbsentOnlyWhereNoFileIs) {
  ScratchFolder scratch;
  const std::string held = scratch.Write("held.bin", "held");
  fs::create_directory(scratch.path() / "folder");
  for (const std::string& name :
       {scratch / "folder", scratch / "missing.bin", scratch / "held.bin/inside"}) {
    const Opened opened = OpenExclusiveIfPresent(name, Access::ReadWrite);
    EXPECT_TRUE(opened.absent) << name;
    EXPECT_EQ(opened.error, 0) << name;
    EXPECT_FALSE(opened.file.IsOpen()) << name;
  }
  const Opened holder = OpenExclusive(held, Access::Read);
  ASSERT_EQ(holder.error, 0);
  const Opened opened = OpenExclusiveIfPresent(held, Access::ReadWrite);
  EXPECT_FALSE(opened.absent);
  EXPECT_TRUE(IsHeldElsewhere(opened.error));
  EXPECT_FALSE(scratch.Exists("missing.bin"));
}

// --- Names ---------------------------------------------------------------------------------------

struct LookUpRow {
  const char* name;
  std::string entry;  // relative to the scratch folder, which holds file.txt, folder/ and links
  NameKind kind;      // the name followed
  EntryKind itself;   // the name itself
};

class LookUpRows : public ::testing::TestWithParam<LookUpRow> {};

TEST_P(LookUpRows, TellTheNameFollowedAndTheNameItself) {
  ScratchFolder scratch;
  scratch.Write("file.txt", "x");
  fs::create_directory(scratch.path() / "folder");
  fs::create_symlink("file.txt", scratch.path() / "to-file");
  fs::create_symlink("folder", scratch.path() / "to-folder");
  fs::create_symlink("missing.txt", scratch.path() / "dangling");
  const std::string name = GetParam().entry.empty() ? "" : scratch / GetParam().entry;
  EXPECT_EQ(LookUpName(name), GetParam().kind);
  EXPECT_EQ(LookUpNameItself(name).kind, GetParam().itself);
}

INSTANTIATE_TEST_SUITE_P(
    Names, LookUpRows,
    ::testing::Values(LookUpRow{"File", "file.txt", NameKind::Other, EntryKind::File},
                      LookUpRow{"Folder", "folder", NameKind::Directory, EntryKind::Folder},
                      LookUpRow{"Missing", "missing.txt", NameKind::Absent, EntryKind::Absent},
                      LookUpRow{"MissingFolderOnTheWay", "none/file.txt", NameKind::Absent,
                                EntryKind::Absent},
                      LookUpRow{"Empty", "", NameKind::Absent, EntryKind::Absent},
                      LookUpRow{"LinkToAFile", "to-file", NameKind::Other, EntryKind::Link},
                      LookUpRow{"LinkToAFolder", "to-folder", NameKind::Directory, EntryKind::Link},
                      LookUpRow{"DanglingLink", "dangling", NameKind::Absent, EntryKind::Link},
                      LookUpRow{"Device", "/dev/null", NameKind::Other, EntryKind::Other}),
    test_support::RowName());

// Cut short at its byte 0, the name would designate "file.bin", which exists: neither a lookup nor
// an open may reach it, and nothing may be created in its place.
TEST(NamesHoldingByteZero, DesignateNoFile) {
  ScratchFolder scratch;
  scratch.Write("file.bin", "bytes");
  std::string name = scratch / "file.bin";
  name.push_back('\0');
  name.append(".old");
  EXPECT_EQ(LookUpName(name), NameKind::Absent);
  EXPECT_NE(OpenSharedForReading(name).error, 0);
  EXPECT_NE(OpenExclusive(name, Access::ReadWrite).error, 0);
  EXPECT_NE(CreateExclusive(name).error, 0);
  EXPECT_TRUE(OpenExclusiveIfPresent(name, Access::Read).absent);
  EXPECT_EQ(scratch.Read("file.bin"), "bytes");
  EXPECT_FALSE(scratch.Exists("file.bin.old"));
}

TEST(FolderEntries, ListsTheNamesWithoutDotsAndFailsForAMissingFolder) {
  ScratchFolder scratch;
  scratch.Write("a.bin", "");
  scratch.Write("sub/b.bin", "");
  int error = -1;
  std::vector<std::string> entries = FolderEntries(scratch.path().string(), error);
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(error, 0);
  EXPECT_EQ(entries, (std::vector<std::string>{"a.bin", "sub"}));

  EXPECT_TRUE(FolderEntries(scratch / "missing", error).empty());
  EXPECT_EQ(error, ENOENT);
}

// --- Transfers and lengths -----------------------------------------------------------------------

TEST(ReadAt, StopsAtTheEndWithoutAnError) {
  ScratchFolder scratch;
  Opened opened = OpenExclusive(scratch.Write("ten.bin", "0123456789"), Access::Read);
  ASSERT_EQ(opened.error, 0);
  char buffer[8] = {};
  const Result tail = ReadAt(opened.file, 6, buffer, sizeof buffer);
  EXPECT_EQ(tail.error, 0);
  EXPECT_EQ(tail.value, 4);
  EXPECT_EQ(std::string(buffer, 4), "6789");
  const Result past = ReadAt(opened.file, 20, buffer, sizeof buffer);
  EXPECT_EQ(past.error, 0);
  EXPECT_EQ(past.value, 0);
}

TEST(WriteAt, PutsTheBytesAtThePositionAndNowhereElse) {
  ScratchFolder scratch;
  const std::string name = scratch.Write("ten.bin", "0123456789");
  {
    Opened opened = OpenExclusive(name, Access::ReadWrite);
    ASSERT_EQ(opened.error, 0);
    const Result written = WriteAt(opened.file, 3, "abc", 3);
    EXPECT_EQ(written.error, 0);
    EXPECT_EQ(written.value, 3);
    EXPECT_EQ(SyncData(opened.file), 0);
  }
  EXPECT_EQ(scratch.Read("ten.bin"), "012abc6789");
}

// The length is measured once, at the open; CurrentSizeOf measures it again for a shared hold,
// which another program that takes no flock may change.
TEST(SizeOf, IsTheLengthAtTheOpenAndCurrentSizeOfTheLengthNow) {
  ScratchFolder scratch;
  const std::string name = scratch.Write("grows.bin", "12345");
  const Opened opened = OpenSharedForReading(name);
  ASSERT_EQ(opened.error, 0);
  scratch.Write("grows.bin", "1234567");
  EXPECT_EQ(SizeOf(opened.file), 5);
  const Result now = CurrentSizeOf(opened.file);
  EXPECT_EQ(now.error, 0);
  EXPECT_EQ(now.value, 7);
}

TEST(SizeOf, IsZeroForACharacterDevice) {
  Opened opened = OpenSharedForReading("/dev/zero");
  ASSERT_EQ(opened.error, 0);
  EXPECT_FALSE(opened.file.IsRegular());
  EXPECT_EQ(SizeOf(opened.file), 0);
  char buffer[4] = {1, 1, 1, 1};
  const Result read = ReadSome(opened.file, buffer, sizeof buffer);
  EXPECT_EQ(read.value, 4);
  EXPECT_EQ(std::string(buffer, 4), std::string(4, '\0'));
  EXPECT_EQ(SyncData(opened.file), 0) << "a device that is not a block device needs no sync";
}

// One file under two names is one identity; two files with the same bytes are two.
TEST(IdentityOf, FollowsTheFileNotTheName) {
  ScratchFolder scratch;
  scratch.Write("a.bin", "same");
  scratch.Write("b.bin", "same");
  fs::create_hard_link(scratch.path() / "a.bin", scratch.path() / "hard.bin");
  const Opened a = OpenSharedForReading(scratch / "a.bin");
  const Opened hard = OpenSharedForReading(scratch / "hard.bin");
  const Opened b = OpenSharedForReading(scratch / "b.bin");
  ASSERT_TRUE(IdentityOf(a.file).IsKnown());
  EXPECT_EQ(IdentityOf(a.file), IdentityOf(hard.file));
  EXPECT_NE(IdentityOf(a.file), IdentityOf(b.file));
}

// --- The process ---------------------------------------------------------------------------------

TEST(OwnExecutablePath, IsThisTestProgram) {
  const std::string path = OwnExecutablePath();
  EXPECT_TRUE(fs::path(path).is_absolute()) << path;
  EXPECT_TRUE(fs::equivalent(path, "/proc/self/exe")) << path;
  EXPECT_EQ(OwnModuleName(), fs::path(path).filename().string());
}

}  // namespace
}  // namespace tarnwick::platform
