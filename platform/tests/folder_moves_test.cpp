// The platform's calls for publishing a set of files, on real files in a scratch folder, on each
// system: a move that never replaces, what a name itself is, the syncs of a folder, and removals.
// One file under two opens and a length measured again are in tests/engine/binary_file_test.cpp.

#include <gtest/gtest.h>

#include <string>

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
