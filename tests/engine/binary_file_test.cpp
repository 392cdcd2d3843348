// Binary files held for exclusive use: opening, creating, measuring, positioning and copying, on
// real files in a scratch folder. What the system is asked for, and special files, are in
// tests/engine/binary_file_posix_test.cpp.

#include "engine/binary_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>

#include "base/failure.h"
#include "tests/support/distinct_bytes.h"
#include "tests/support/row_names.h"
#include "tests/support/scratch_folder.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

using test_support::DistinctBytes;
using test_support::ScratchFolder;

enum class Open { Read, ReadWrite };

BinaryFile OpenAs(Open access, const std::string& name) {
  return access == Open::Read ? BinaryFile::OpenForReading(name)
                              : BinaryFile::OpenForReadingAndWriting(name);
}

// A file's bytes are read back once it is closed: while a BinaryFile holds it, Windows lets no
// other open read it. Symbolic links are tried only where the system lets this process make them.

// --- Opening and creating ----------------------------------------------------------------------

TEST(BinaryFileOpen, ForReadingStartsAtZeroAndCanOnlyBeASource) {
  // Copying the source into the writable file works, and the reverse copy below is what shows that
  // a file opened for reading only cannot be a destination.
  ScratchFolder scratch;
  const std::string source_name = scratch.Write("source.bin", "abcdef");
  const std::string other_name = scratch.Write("other.bin", "------");

  BinaryFile source = BinaryFile::OpenForReading(source_name);
  BinaryFile other = BinaryFile::OpenForReadingAndWriting(other_name);
  EXPECT_EQ(source.Position(), 0);
  // After this copy both positions stand at 6, the end of each file.
  CopyBytes(source, other, 6);

  // Both positions go back to 0, so the next copy does not fail merely because its source is at
  // its end; the write into the read-only file is what must fail.
  other.SeekFromStart(0);
  source.SeekFromStart(0);
  EXPECT_THROW(CopyBytes(other, source, 1), IoFailure);
  source.Close();
  other.Close();
  EXPECT_EQ(scratch.Read("other.bin"), "abcdef");
  // The source still reads "abcdef", so the refused copy changed nothing in it.
  EXPECT_EQ(scratch.Read("source.bin"), "abcdef");
}

TEST(BinaryFileOpen, ForReadingAndWritingStartsAtZeroAndWorksBothWays) {
  ScratchFolder scratch;
  BinaryFile first = BinaryFile::OpenForReadingAndWriting(scratch.Write("first.bin", "12345"));
  BinaryFile second = BinaryFile::OpenForReadingAndWriting(scratch.Write("second.bin", "abcde"));
  EXPECT_EQ(first.Position(), 0);
  EXPECT_EQ(second.Position(), 0);

  // Each copy moves both positions forward: after the first copy `first` stands at 2, which is why
  // it is sent to 4 before it becomes the destination.
  second.SeekFromStart(3);
  CopyBytes(first, second, 2);  // "12" over "de"
  first.SeekFromStart(4);
  second.SeekFromStart(0);
  CopyBytes(second, first, 1);  // "a" over "5"
  first.Close();
  second.Close();
  EXPECT_EQ(scratch.Read("first.bin"), "1234a");
  EXPECT_EQ(scratch.Read("second.bin"), "abc12");
}

// None of the three calls may create anything: the check on "absent.bin" covers the read-and-write
// open, and the missing "no-folder" makes the third fail before any file could exist.
TEST(BinaryFileOpen, AnAbsentNameFailsAndIsNotCreated) {
  ScratchFolder scratch;
  EXPECT_THROW(BinaryFile::OpenForReading(scratch / "absent.bin"), IoFailure);
  EXPECT_THROW(BinaryFile::OpenForReadingAndWriting(scratch / "absent.bin"), IoFailure);
  EXPECT_THROW(BinaryFile::OpenForReading(scratch / "no-folder/absent.bin"), IoFailure);
  EXPECT_FALSE(scratch.Exists("absent.bin"));
}

TEST(BinaryFileCreate, MakesAnEmptyFileOpenForReadingAndWriting) {
  ScratchFolder scratch;
  BinaryFile created = BinaryFile::CreateEmpty(scratch / "new.bin");
  EXPECT_EQ(created.Position(), 0);
  EXPECT_EQ(created.Size(), 0);
  EXPECT_TRUE(fs::is_regular_file(scratch / "new.bin"));
  EXPECT_EQ(fs::file_size(scratch / "new.bin"), 0u);

  // Copying "xyz" leaves created at position 3. Seeking it back to 1 then makes it a source of
  // "yz", showing a created file can also be read, and those bytes land at other's position 0,
  // giving "yz-".
  BinaryFile source = BinaryFile::OpenForReading(scratch.Write("source.bin", "xyz"));
  CopyBytes(source, created, 3);
  BinaryFile other = BinaryFile::OpenForReadingAndWriting(scratch.Write("other.bin", "---"));
  created.SeekFromStart(1);
  CopyBytes(created, other, 2);
  created.Close();
  other.Close();
  EXPECT_EQ(scratch.Read("new.bin"), "xyz");
  EXPECT_EQ(scratch.Read("other.bin"), "yz-");
}

TEST(BinaryFileCreate, FailsWhenTheNameExistsAndLeavesWhatIsThere) {
  ScratchFolder scratch;
  scratch.Write("present.bin", "keep me");
  fs::create_directory(scratch / "folder");
  std::error_code no_link;
  // The error_code form of create_symlink reports a refusal in no_link instead of throwing, so
  // systems without symbolic links still run the first half of this test.
  fs::create_symlink(scratch / "nowhere.bin", scratch / "dangling.bin", no_link);

  EXPECT_THROW(BinaryFile::CreateEmpty(scratch / "present.bin"), IoFailure);
  EXPECT_EQ(scratch.Read("present.bin"), "keep me");
  // A folder's name counts as taken just as a file's does, and the folder is left standing.
  EXPECT_THROW(BinaryFile::CreateEmpty(scratch / "folder"), IoFailure);
  EXPECT_TRUE(fs::is_directory(scratch / "folder"));
  if (no_link) return;
  // Following the link would create the file it points at.
  EXPECT_THROW(BinaryFile::CreateEmpty(scratch / "dangling.bin"), IoFailure);
  EXPECT_FALSE(scratch.Exists("nowhere.bin"));
  EXPECT_TRUE(fs::is_symlink(scratch / "dangling.bin"));
}

TEST(BinaryFileCreate, FailsInAFolderThatDoesNotExistOrForAnEmptyName) {
  ScratchFolder scratch;
  EXPECT_THROW(BinaryFile::CreateEmpty(scratch / "no-folder/new.bin"), IoFailure);
  EXPECT_FALSE(scratch.Exists("no-folder"));
  // An empty name is refused rather than resolving to some folder.
  EXPECT_THROW(BinaryFile::CreateEmpty(""), IoFailure);
}

// --- Exclusive use -----------------------------------------------------------------------------

struct ExclusionRow {
  const char* name;
  const char* first_name;   // in the scratch folder
  const char* second_name;  // another name of the same file, or the same name
  // The access of the first open, which holds the file, and of the second open, which is expected
  // to be refused while that hold lasts.
  Open first;
  Open second;
};

// Rows show as their names in test output.
using tarnwick::test_support::PrintTo;

class BinaryFileExclusion : public ::testing::TestWithParam<ExclusionRow> {};

// Each row opens one file twice, by the same name or by two names, with the two kinds of access
// the row gives.
TEST_P(BinaryFileExclusion, TheSecondOpenFailsUntilTheFirstIsClosed) {
  const ExclusionRow& row = GetParam();
  ScratchFolder scratch;
  scratch.Write("file.bin", "bytes");
  // A hard link is a second name for the same file, so an exclusion that went by name alone would
  // let it through.
  fs::create_hard_link(scratch / "file.bin", scratch / "hard-link.bin");
  std::error_code no_link;
  fs::create_symlink(scratch / "file.bin", scratch / "symlink.bin", no_link);
  const std::string_view link = "symlink.bin";
  // The name fields are const char*, and comparing them with a string_view compares characters,
  // not pointers.
  if (no_link && (row.first_name == link || row.second_name == link)) {
    GTEST_SKIP() << "this process cannot make symbolic links here: " << no_link.message();
  }
  // "./file.bin" and "file.bin" resolve against the current folder.
  const fs::path previous_folder = fs::current_path();
  // The current folder belongs to the whole process; it is put back at the end so later tests
  // resolve names as before.
  fs::current_path(scratch.path());

  {
    BinaryFile first = OpenAs(row.first, row.first_name);
    EXPECT_THROW(OpenAs(row.second, row.second_name), IoFailure);
    // A refused open must leave no hold behind, or the second attempt would fail for a different
    // reason.
    EXPECT_THROW(OpenAs(row.second, row.second_name), IoFailure) << "a failed open took the hold";
    first.Close();
    // The open that now succeeds is closed at once, so it does not hold the file when the next
    // block opens it.
    EXPECT_NO_THROW(OpenAs(row.second, row.second_name).Close());
  }
  {
    // Going out of scope releases the hold as closing does.
    BinaryFile first = OpenAs(row.first, row.first_name);
  }
  // The temporary returned by OpenAs is destroyed at the end of this statement, releasing its hold
  // before the current folder changes back.
  EXPECT_NO_THROW(OpenAs(row.second, row.second_name));

  fs::current_path(previous_folder);
  // None of the opens truncates or writes the file.
  EXPECT_EQ(scratch.Read("file.bin"), "bytes");
}

// Read-with-read rows show that even two exclusive readers keep each other out; every row also
// swaps which name or access comes first.
INSTANTIATE_TEST_SUITE_P(
    Names, BinaryFileExclusion,
    ::testing::Values(
        ExclusionRow{"SameNameReadRead", "file.bin", "file.bin", Open::Read, Open::Read},
        ExclusionRow{"SameNameWriteRead", "file.bin", "file.bin", Open::ReadWrite, Open::Read},
        ExclusionRow{"SameNameReadWrite", "file.bin", "file.bin", Open::Read, Open::ReadWrite},
        ExclusionRow{"DotSlash", "file.bin", "./file.bin", Open::ReadWrite, Open::ReadWrite},
        ExclusionRow{"DotSlashFirst", "./file.bin", "file.bin", Open::Read, Open::Read},
        ExclusionRow{"HardLink", "file.bin", "hard-link.bin", Open::ReadWrite, Open::Read},
        ExclusionRow{"HardLinkFirst", "hard-link.bin", "file.bin", Open::Read, Open::ReadWrite},
        ExclusionRow{"SymbolicLink", "file.bin", "symlink.bin", Open::Read, Open::Read},
        ExclusionRow{"SymbolicLinkFirst", "symlink.bin", "file.bin", Open::ReadWrite,
                     Open::ReadWrite}),
    tarnwick::test_support::RowName());

// Readers that only read share a file, under one name or two, while a writer's exclusive hold
// keeps them out and they keep it out.
TEST(BinaryFileSharedReading, ReadersShareAndExclusiveHoldersAreKeptOut) {
  ScratchFolder scratch;
  const std::string name = scratch.Write("file.bin", "bytes");
  fs::create_hard_link(scratch / "file.bin", scratch / "hard-link.bin");
  {
    // Two shared readers coexist, one under each name of the same file.
    BinaryFile first = BinaryFile::OpenSharedForReading(name);
    BinaryFile second = BinaryFile::OpenSharedForReading(scratch / "hard-link.bin");
    EXPECT_TRUE(first.IsRegularFile());
    EXPECT_EQ(second.Size(), 5);
    // While either reader holds the file, an exclusive open of it is refused.
    EXPECT_THROW(BinaryFile::OpenForReadingAndWriting(name), IoFailure);
  }
  // Both readers were destroyed at the end of the block, so the exclusive open goes through.
  BinaryFile writer = BinaryFile::OpenForReadingAndWriting(name);
  EXPECT_THROW(BinaryFile::OpenSharedForReading(name), IoFailure);
  EXPECT_THROW(BinaryFile::OpenSharedForReadingIfPresent(name), IoFailure)
      << "a held file is present, and refused";
}

TEST(BinaryFileSharedReading, AFolderOrAMissingNameIsAbsent) {
  ScratchFolder scratch;
  fs::create_directory(scratch / "folder");
  // A folder and a missing name both give an empty optional rather than a failure; only a file
  // that exists gives a value.
  EXPECT_FALSE(BinaryFile::OpenSharedForReadingIfPresent(scratch / "folder").has_value());
  EXPECT_FALSE(BinaryFile::OpenSharedForReadingIfPresent(scratch / "missing").has_value());
  EXPECT_TRUE(BinaryFile::OpenSharedForReadingIfPresent(scratch.Write("a.bin", "a")).has_value());
}

TEST(BinaryFileExclusionOfCreated, ACreatedFileIsHeldUntilClosed) {
  ScratchFolder scratch;
  BinaryFile created = BinaryFile::CreateEmpty(scratch / "new.bin");
  // A file made by CreateEmpty is held as exclusively as an opened one: even a read-only open is
  // refused.
  EXPECT_THROW(BinaryFile::OpenForReading(scratch / "new.bin"), IoFailure);
  created.Close();
  EXPECT_NO_THROW(BinaryFile::OpenForReadingAndWriting(scratch / "new.bin"));
}

// --- Size and position -------------------------------------------------------------------------

TEST(BinaryFileSize, IsTheLengthOfARegularFileAndNeverMovesThePosition) {
  ScratchFolder scratch;
  BinaryFile file = BinaryFile::OpenForReading(scratch.Write("file.bin", DistinctBytes(12345, 1)));
  EXPECT_EQ(file.Size(), 12345);
  EXPECT_EQ(file.Position(), 0);
  file.SeekFromStart(7);
  EXPECT_EQ(file.Size(), 12345);
  EXPECT_EQ(file.Position(), 7);
  // A position past the end is accepted and reported as it was set, while Size still gives the
  // length, 12345.
  file.SeekFromStart(20000);
  EXPECT_EQ(file.Size(), 12345);
  EXPECT_EQ(file.Position(), 20000);

  BinaryFile empty = BinaryFile::OpenForReading(scratch.Write("empty.bin", ""));
  EXPECT_EQ(empty.Size(), 0);
}

TEST(BinaryFileSeek, BeyondTheEndChangesNothingInTheFile) {
  ScratchFolder scratch;
  const std::string bytes = DistinctBytes(10, 2);
  {
    BinaryFile file = BinaryFile::OpenForReadingAndWriting(scratch.Write("file.bin", bytes));
    // The positions run from exactly the end up to the largest int64_t; setting each records only
    // the position.
    for (const int64_t position :
         {int64_t{10}, int64_t{11}, int64_t{1} << 40, std::numeric_limits<int64_t>::max()}) {
      file.SeekFromStart(position);
      EXPECT_EQ(file.Position(), position);
      EXPECT_EQ(file.Size(), 10);
    }
  }
  // Measured after the file is closed, so nothing written at destruction could hide a change to
  // its length.
  EXPECT_EQ(fs::file_size(scratch / "file.bin"), 10u);
  EXPECT_EQ(scratch.Read("file.bin"), bytes);
}

// --- Copies ------------------------------------------------------------------------------------

TEST(BinaryFileCopy, ASourceShorterThanAskedFailsAndKeepsTheChunksWritten) {
  ScratchFolder scratch;
  // Asking for 2 × 61440 bytes from 61445: the first chunk of 61440 moves whole, and the second
  // finds only 5 bytes and fails.
  const std::string source_bytes = DistinctBytes(61440 + 5, 6);
  const std::string destination_bytes(2 * 61440, '-');
  BinaryFile source = BinaryFile::OpenForReading(scratch.Write("source.bin", source_bytes));
  BinaryFile destination =
      BinaryFile::OpenForReadingAndWriting(scratch.Write("destination.bin", destination_bytes));

  EXPECT_THROW(CopyBytes(source, destination, 2 * 61440), IoFailure);
  source.Close();
  destination.Close();
  const std::string after = scratch.Read("destination.bin");
  EXPECT_EQ(after.size(), destination_bytes.size());
  // The chunk that completed before the failure stays in the destination.
  EXPECT_EQ(after.substr(0, 61440), source_bytes.substr(0, 61440));
  // The system's own copy may have moved the source's last bytes before it found the end.
  EXPECT_EQ(after.substr(61440 + 5), destination_bytes.substr(61440 + 5));
}

TEST(BinaryFileCopy, FromAPositionBeyondTheEndFails) {
  ScratchFolder scratch;
  BinaryFile source = BinaryFile::OpenForReading(scratch.Write("source.bin", "abc"));
  BinaryFile destination =
      BinaryFile::OpenForReadingAndWriting(scratch.Write("destination.bin", "xyz"));
  source.SeekFromStart(3);
  // Position 3 is the source's end, so even one byte cannot be read.
  EXPECT_THROW(CopyBytes(source, destination, 1), IoFailure);
  destination.Close();
  // The failed copy left the destination as it was.
  EXPECT_EQ(scratch.Read("destination.bin"), "xyz");
}

TEST(BinaryFileIdentity, TellsOneFileUnderTwoOpensFromTwoFiles) {
  ScratchFolder scratch;
  scratch.Write("a.bin", "same bytes");
  scratch.Write("b.bin", "same bytes");
  const BinaryFile first = BinaryFile::OpenSharedForReading(scratch / "a.bin");
  const BinaryFile again = BinaryFile::OpenSharedForReading(scratch / "a.bin");
  // Same bytes but a different file, so identity is not judged by contents.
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
  // Size is read from this hold and CurrentSize measures again; the write below may or may not get
  // through, depending on the platform.
  const BinaryFile held = BinaryFile::OpenSharedForReading(scratch / "a.bin");
  try {
    scratch.Write("a.bin", "1234567");
  } catch (const std::exception&) {
    // kept out
  }
  // Size stays at the 5 bytes measured before, whatever the writer did.
  EXPECT_EQ(held.Size(), 5);
  // Compared with a fresh measurement, so the check holds whether or not the write went through.
  EXPECT_EQ(held.CurrentSize(),
            static_cast<int64_t>(std::filesystem::file_size(scratch.path() / "a.bin")));
}

}  // namespace
}  // namespace tarnwick
