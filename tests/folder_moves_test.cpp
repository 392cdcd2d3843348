// The platform's calls for publishing a set of files, on real files in a scratch folder, on each
// system: a move that never replaces, what a name itself is, one file under two opens, a length
// measured again, the syncs of a folder, and removals.

#include <gtest/gtest.h>

#include <exception>
#include <filesystem>
#include <string>

#include "engine/binary_file.h"
#include "platform/platform.h"
#include "tests/support/scratch_folder.h"

namespace tarnwick::platform {
namespace {

using test_support::ScratchFolder;

TEST(RenameWithoutReplacing, MovesFilesAndFolders) {
  ScratchFolder scratch;
  scratch.Write("a.bin", "A");
  scratch.Write("set/0001.bin", "1");
  EXPECT_EQ(RenameWithoutReplacing(scratch / "a.bin", scratch / "b.bin"), 0);
  EXPECT_EQ(RenameWithoutReplacing(scratch / "set", scratch / "moved"), 0);
  EXPECT_FALSE(scratch.Exists("a.bin"));
  EXPECT_EQ(scratch.Read("b.bin"), "A");
  EXPECT_EQ(scratch.Read("moved/0001.bin"), "1");
}

TEST(RenameWithoutReplacing, NeverReplacesANameInTheWay) {
  ScratchFolder scratch;
  scratch.Write("a.bin", "A");
  scratch.Write("b.bin", "B");
  scratch.Write("set/0001.bin", "1");
  scratch.Write("other/0001.bin", "2");
  EXPECT_NE(RenameWithoutReplacing(scratch / "a.bin", scratch / "b.bin"), 0);
  EXPECT_NE(RenameWithoutReplacing(scratch / "set", scratch / "other"), 0);
  EXPECT_NE(RenameWithoutReplacing(scratch / "missing", scratch / "c.bin"), 0);
  EXPECT_EQ(scratch.Read("a.bin"), "A");
  EXPECT_EQ(scratch.Read("b.bin"), "B");
  EXPECT_EQ(scratch.Read("set/0001.bin"), "1");
  EXPECT_EQ(scratch.Read("other/0001.bin"), "2");
}

TEST(LookUpNameItself, TellsFilesFoldersAndAbsentNames) {
  ScratchFolder scratch;
  scratch.Write("set/0001.bin", "1");
  EXPECT_EQ(LookUpNameItself(scratch / "set/0001.bin").kind, EntryKind::File);
  EXPECT_EQ(LookUpNameItself(scratch / "set").kind, EntryKind::Folder);
  const NameItself missing = LookUpNameItself(scratch / "missing");
  EXPECT_EQ(missing.kind, EntryKind::Absent);
  EXPECT_EQ(missing.error, 0);
  EXPECT_EQ(LookUpNameItself(std::string("a\0b", 3)).kind, EntryKind::Absent);
}

TEST(BinaryFileIdentity, TellsOneFileUnderTwoOpensFromTwoFiles) {
  ScratchFolder scratch;
  scratch.Write("a.bin", "same bytes");
  scratch.Write("b.bin", "same bytes");
  const BinaryFile first = BinaryFile::OpenSharedForReading(scratch / "a.bin");
  const BinaryFile again = BinaryFile::OpenSharedForReading(scratch / "a.bin");
  const BinaryFile other = BinaryFile::OpenSharedForReading(scratch / "b.bin");
  EXPECT_TRUE(first.IsSameFileAs(again));
  EXPECT_FALSE(first.IsSameFileAs(other));
}

// A shared hold keeps other writers out on Windows (FILE_SHARE_READ) but not on POSIX (a flock
// binds only those who take one): whatever the writer managed, the length measured again is the
// file's length now.
TEST(CurrentSize, IsTheLengthNowAfterAnotherWriter) {
  ScratchFolder scratch;
  scratch.Write("a.bin", "12345");
  const BinaryFile held = BinaryFile::OpenSharedForReading(scratch / "a.bin");
  try {
    scratch.Write("a.bin", "1234567");
  } catch (const std::exception&) {
    // kept out
  }
  EXPECT_EQ(held.Size(), 5);
  EXPECT_EQ(held.CurrentSize(),
            static_cast<int64_t>(std::filesystem::file_size(scratch.path() / "a.bin")));
}

TEST(FolderSyncsAndRemovals, WorkOnARealSet) {
  ScratchFolder scratch;
  scratch.Write("set/0001.bin", "1");
  scratch.Write("set/sub/0002.bin", "2");
  EXPECT_EQ(SyncFolderTree(scratch / "set"), 0);
  EXPECT_EQ(SyncFolder(scratch.path().string()), 0);
  EXPECT_NE(SyncFolderTree(scratch / "missing"), 0);

  EXPECT_NE(RemoveEmptyFolder(scratch / "set"), 0) << "it holds files";
  EXPECT_EQ(RemoveFile(scratch / "set/sub/0002.bin"), 0);
  EXPECT_EQ(RemoveEmptyFolder(scratch / "set/sub"), 0);
  EXPECT_EQ(RemoveFile(scratch / "set/0001.bin"), 0);
  EXPECT_EQ(RemoveEmptyFolder(scratch / "set"), 0);
  EXPECT_FALSE(scratch.Exists("set"));
}

}  // namespace
}  // namespace tarnwick::platform
