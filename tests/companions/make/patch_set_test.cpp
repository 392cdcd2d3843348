// A patch set as written and read back: with and without its undo set, in a staging folder that
// leaves nothing behind unless the set is published, and the read-back check that finds every
// kind of damage between the two.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "companions/common/checksum_file.h"
#include "companions/common/messages.h"
#include "companions/common/patch_set_names.h"
#include "companions/make/patch_verifier.h"
#include "companions/make/patch_writer.h"
#include "companions/make/staging_folder.h"
#include "tests/support/distinct_bytes.h"
#include "tests/support/row_names.h"
#include "tests/support/scratch_folder.h"

namespace tarnwick::companions {
namespace {

namespace fs = std::filesystem;
using test_support::DistinctBytes;
using test_support::ScratchFolder;

// Tests writing a patch set, reading it back and staging it. The fixture writes original.bin and
// modified.bin, which differ exactly at kRanges, plus an unrelated file in out/. WriteSetAs copies
// each range from both files through PatchSetWriter and then calls Finish. Verify reopens the two
// files, checks a written set against them and returns the digests of the data files it read.
// OutFolder lists out/ by name and size, so a test can compare it before and after a step, and the
// damage rows alter one file of a written set and expect the read-back's exact reason.
constexpr size_t kSize = 1000;
// The last range covers bytes 990 to 999, so the set reaches the file's last byte.
const ByteRange kRanges[] = {{10, 3}, {100, 1}, {990, 10}};

// original.bin and modified.bin, which differ exactly at kRanges, and the names of a set in out/.
class PatchSetTest : public ::testing::Test {
 protected:
  PatchSetTest() {
    std::string modified = original_;
    for (const ByteRange& range : kRanges) {
      for (int64_t i = range.offset; i < range.end(); ++i) {
        modified[static_cast<size_t>(i)] = static_cast<char>(~modified[static_cast<size_t>(i)]);
      }
    }
    scratch_.Write("original.bin", original_);
    scratch_.Write("modified.bin", modified);
    // The neighbour file shows that writing, staging and publishing keep files in out/ that are
    // not the set's.
    scratch_.Write("out/neighbour.txt", "not the set's");
  }

  // Writes the set of kRanges under `names`.
  void WriteSet(bool with_undo = true) { WriteSetAs(names_, with_undo); }
  void WriteSetAs(const PatchSetNames& names, bool with_undo) {
    BinaryFile original = BinaryFile::OpenForReading(original_name_);
    BinaryFile modified = BinaryFile::OpenForReading(modified_name_);
    // The size goes on the list's first line; with_undo decides whether the undo list and its
    // folder are written.
    PatchSetWriter writer(names, static_cast<int64_t>(kSize), with_undo);
    for (const ByteRange& range : kRanges) {
      writer.AddEntry(range, original, original_name_, modified, modified_name_);
    }
    writer.Finish();
  }

  // entries and with_undo must describe the set as it was written.
  DataFileDigests Verify(int64_t entries = static_cast<int64_t>(std::size(kRanges)),
                         bool with_undo = true) {
    BinaryFile original = BinaryFile::OpenForReading(original_name_);
    BinaryFile modified = BinaryFile::OpenForReading(modified_name_);
    return VerifyPatchSet(names_, {original, original_name_, modified, modified_name_}, entries,
                          with_undo);
  }

  std::map<std::string, uintmax_t> OutFolder() const {
    std::map<std::string, uintmax_t> contents;
    for (const auto& entry : fs::recursive_directory_iterator(scratch_.path() / "out")) {
      // Folders map to 0 and files to their size, with "/" between names on every platform, so
      // keys match the tests' strings.
      contents[fs::relative(entry.path(), scratch_.path() / "out").generic_string()] =
          entry.is_directory() ? 0 : entry.file_size();
    }
    return contents;
  }

  // scratch_ is declared first, so it is built before the members below that take its path.
  ScratchFolder scratch_;
  std::string original_ = DistinctBytes(kSize, 1);
  std::string original_name_ = scratch_ / "original.bin";
  std::string modified_name_ = scratch_ / "modified.bin";
  // As the first test shows, the list is out/fix.txt with data files fix/0001.bin onward, and the
  // undo list is out/fix.undo.txt with fix.undo/0001.bin onward.
  PatchSetNames names_ = NamesForList(scratch_ / "out/fix.txt", "/");
};

TEST_F(PatchSetTest, ASetHoldsTheListsAndDataFiles) {
  WriteSet();
  // Each line ends in CR LF: the file's size, then for each entry its offset and its data file's
  // name relative to the list's folder.
  EXPECT_EQ(scratch_.Read("out/fix.txt"),
            "1000\r\n10\r\nfix/0001.bin\r\n100\r\nfix/0002.bin\r\n990\r\nfix/0003.bin\r\n");
  EXPECT_EQ(scratch_.Read("out/fix.undo.txt"),
            "1000\r\n10\r\nfix.undo/0001.bin\r\n100\r\nfix.undo/0002.bin\r\n990\r\nfix.undo/"
            "0003.bin\r\n");
  // Undo data files hold the original's bytes of their range.
  EXPECT_EQ(scratch_.Read("out/fix.undo/0003.bin"), original_.substr(990, 10));
  EXPECT_NO_THROW(Verify());
}

// The digests that the check of a set gives are those of the files it read back, in their order.
TEST_F(PatchSetTest, TheCheckGivesTheDigestsOfTheDataFilesItReadBack) {
  WriteSet();
  const DataFileDigests digests = Verify();
  std::vector<platform::Sha256Digest> of_list;
  std::vector<platform::Sha256Digest> of_undo_list;
  for (const char* file : {"0001.bin", "0002.bin", "0003.bin"}) {
    of_list.push_back(HashFile(scratch_ / "out/fix/" + file));
    of_undo_list.push_back(HashFile(scratch_ / "out/fix.undo/" + file));
  }
  EXPECT_EQ(digests.of_list, of_list);
  EXPECT_EQ(digests.of_undo_list, of_undo_list);
  // Every byte of every range was complemented, so the two lists' data files, and their digests,
  // differ.
  EXPECT_NE(of_list, of_undo_list);
  // Reading the same set without its undo gives no undo digests.
  EXPECT_TRUE(Verify(3, false).of_undo_list.empty());
}

TEST_F(PatchSetTest, ASetWithoutUndoHoldsOnlyTheListAndItsFolder) {
  const auto before = OutFolder();
  WriteSet(false);
  auto expected = before;
  // fix.txt is 62 bytes: "1000\r\n" is 6, "10\r\n" is 4, "100\r\n" and "990\r\n" are 5 each, and
  // the three names are 14 each; the data files are as long as their ranges, and insert keeps
  // neighbour.txt, which was already there.
  expected.insert({{"fix", 0},
                   {"fix.txt", 62},
                   {"fix/0001.bin", 3},
                   {"fix/0002.bin", 1},
                   {"fix/0003.bin", 10}});
  EXPECT_EQ(OutFolder(), expected);
  EXPECT_NO_THROW(Verify(3, false));
}

TEST_F(PatchSetTest, AStagedSetThatIsNotPublishedLeavesNothingBehind) {
  const auto before = OutFolder();
  {
    StagingFolder staging(names_);
    WriteSetAs(staging.NewSet(), true);
    // While staged, the set lies in a hidden folder beside the list; leaving the scope without
    // Publish removes it.
    EXPECT_TRUE(fs::exists(scratch_ / "out/.fix.txt.tarnwick-make/new/fix.undo/0003.bin"));
  }
  EXPECT_EQ(OutFolder(), before);
}

TEST_F(PatchSetTest, APublishedSetTakesTheOldOnesPlaceAndTheStagingFolderGoes) {
  WriteSet();
  // A stale data file in the old set's folder; it is gone after Publish, so the new folder
  // replaces the old one rather than joining it.
  scratch_.Write("out/fix/0004.bin", "an old entry");
  const auto old_set = OutFolder();
  std::string modified = scratch_.Read("modified.bin");
  {
    StagingFolder staging(names_);
    WriteSetAs(staging.NewSet(), true);
    // The checksum file goes into place with the set, after the list.
    const std::string sums = "the digests\n";
    // Write takes names relative to the scratch folder, hence the relative path of the staged
    // checksum file.
    scratch_.Write(fs::relative(staging.NewSet().checksum_file, scratch_.path()).string(), sums);
    staging.Publish(
        names_, {{names_.list, names_.undo_list, names_.data_folder, names_.undo_folder}}, true);
  }
  auto expected = old_set;
  expected.erase("fix/0004.bin");
  // 12 is the length of "the digests\n".
  expected["fix.sha256"] = 12;
  EXPECT_EQ(OutFolder(), expected);
  EXPECT_NO_THROW(Verify());
}

struct DamageRow {
  const char* name;
  std::function<void(const ScratchFolder&)> damage;
  std::string message;  // what the failure says after the list's name; {dir} for the folder
};

using tarnwick::test_support::PrintTo;

class DamageRows : public PatchSetTest, public ::testing::WithParamInterface<DamageRow> {};

TEST_P(DamageRows, AreFoundByTheReadBack) {
  // The expected messages spell the scratch folder the POSIX way: "/" between folders, and no
  // backslash that a quoted name would double.
  if (GetParam().message.find("{dir}") != std::string::npos &&
      scratch_.path().string().find('\\') != std::string::npos) {
    GTEST_SKIP() << "the expected message spells the folder's names the POSIX way";
  }
  WriteSet();
  GetParam().damage(scratch_);
  try {
    Verify();
    FAIL() << "the read-back found nothing";
  } catch (const NamedFailure& failure) {
    std::string expected = GetParam().message;
    // Replaces every {dir}; 5 is the length of "{dir}".
    for (size_t at; (at = expected.find("{dir}")) != std::string::npos;) {
      expected.replace(at, 5, scratch_.path().string());
    }
    // The reason is compared whole, so each row's message must match exactly.
    EXPECT_EQ(failure.reason(), expected);
  }
}

void FlipFirstByte(const ScratchFolder& scratch, const std::string& file) {
  std::string bytes = scratch.Read(file);
  bytes[0] = static_cast<char>(~bytes[0]);
  scratch.Write(file, bytes);
}

// Replaces the first `from` in the file with `to`.
std::function<void(const ScratchFolder&)> Edit(std::string file, std::string from, std::string to) {
  return [=](const ScratchFolder& scratch) {
    std::string text = scratch.Read(file);
    // `from` must occur in the file, or replace throws std::out_of_range.
    text.replace(text.find(from), from.size(), to);
    scratch.Write(file, text);
  };
}

INSTANTIATE_TEST_SUITE_P(
    Damage, DamageRows,
    ::testing::Values(
        DamageRow{"DataFileByteChanged",
                  [](const ScratchFolder& scratch) { FlipFirstByte(scratch, "out/fix/0002.bin"); },
                  "read back, line 5: \"{dir}/out/fix/0002.bin\" does not hold the bytes of "
                  "{dir}/modified.bin at offset 100"},
        DamageRow{"UndoDataFileOfTheModifiedVersion",
                  [](const ScratchFolder& scratch) {
                    // The undo data file now holds the modified bytes, which the read-back
                    // compares with original.bin.
                    scratch.Write("out/fix.undo/0003.bin", scratch.Read("out/fix/0003.bin"));
                  },
                  "read back, line 7: \"{dir}/out/fix.undo/0003.bin\" does not hold the bytes of "
                  "{dir}/original.bin at offset 990"},
        DamageRow{"OffsetLineChanged", Edit("out/fix.txt", "\r\n100\r\n", "\r\n101\r\n"),
                  "read back, line 5: \"{dir}/out/fix/0002.bin\" does not hold the bytes of "
                  "{dir}/modified.bin at offset 101"},
        DamageRow{"UndoOffsetLineChanged", Edit("out/fix.undo.txt", "\r\n100\r\n", "\r\n101\r\n"),
                  "read back, line 4: offset \"101\" where the list has 100"},
        DamageRow{"TabBeforeAnOffset", Edit("out/fix.undo.txt", "\r\n100\r\n", "\r\n\t100\r\n"),
                  "read back, line 4: offset \"\\t100\" where the list has 100"},
        DamageRow{"NameLineChanged", Edit("out/fix.txt", "fix/0002.bin", "fix/0003.bin"),
                  "read back, line 5: name \"fix/0003.bin\" where \"fix/0002.bin\" was written"},
        DamageRow{"SizeLineChanged", Edit("out/fix.undo.txt", "1000", "999"),
                  "read back, line 1: size \"999\" where 1000 was written"},
        DamageRow{"EntryAppended", Edit("out/fix.txt", "0003.bin\r\n", "0003.bin\r\n5\r\nx\r\n"),
                  "read back, line 8: an entry that was not written"},
        DamageRow{"ListCutShortByACtrlZ", Edit("out/fix.txt", "990", "\x1a"),
                  "read back, line 6: the list ends after 2 entries"},
        DamageRow{"DataFileMissing",
                  [](const ScratchFolder& scratch) { fs::remove(scratch / "out/fix/0001.bin"); },
                  "read back, line 3: \"{dir}/out/fix/0001.bin\" is not present"}),
    tarnwick::test_support::RowName());

}  // namespace
}  // namespace tarnwick::companions
