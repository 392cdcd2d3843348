// The names of a patch set, derived from its list's name.

#include "companions/common/patch_set_names.h"

#include <gtest/gtest.h>

#include <string>

#include "companions/common/messages.h"
#include "tests/support/row_names.h"

namespace tarnwick::companions {
namespace {

// expected holds only the derived fields; list is compared with the row's own list.
struct NamesRow {
  const char* name;
  std::string list;
  std::string separators;
  PatchSetNames expected;
};

using tarnwick::test_support::PrintTo;

class NamesRows : public testing::TestWithParam<NamesRow> {};

TEST_P(NamesRows, FollowTheList) {
  const NamesRow& row = GetParam();
  // The list name must come back unchanged, and every derived name is checked field by field.
  const PatchSetNames names = NamesForList(row.list, row.separators);
  EXPECT_EQ(names.list, row.list);
  EXPECT_EQ(names.list_folder, row.expected.list_folder);
  EXPECT_EQ(names.data_folder, row.expected.data_folder);
  EXPECT_EQ(names.data_folder_in_list, row.expected.data_folder_in_list);
  EXPECT_EQ(names.undo_list, row.expected.undo_list);
  EXPECT_EQ(names.undo_folder, row.expected.undo_folder);
  EXPECT_EQ(names.undo_folder_in_list, row.expected.undo_folder_in_list);
}

// Only the last extension is removed from the stem, so "a.b.c" gives "a.b". ".undo" goes before
// the extension, as in "fix.undo.txt". A list without an extension gets ".data" on its folder, so
// "fix" does not name its own data folder. A leading dot starts no extension. With only "/" as
// separator, a backslash is an ordinary byte and the folder is empty. With "\\/:", "C:patches\" is
// the folder. Blanks stay where they are.
INSTANTIATE_TEST_SUITE_P(Rows, NamesRows,
                         testing::Values(NamesRow{"InTheCurrentFolder",
                                                  "fix.txt",
                                                  "/",
                                                  {.data_folder = "fix",
                                                   .data_folder_in_list = "fix",
                                                   .undo_list = "fix.undo.txt",
                                                   .undo_folder = "fix.undo",
                                                   .undo_folder_in_list = "fix.undo",
                                                   .list_folder = ""}},
                                         NamesRow{"InAFolder",
                                                  "out/v2/fix.txt",
                                                  "/",
                                                  {.data_folder = "out/v2/fix",
                                                   .data_folder_in_list = "fix",
                                                   .undo_list = "out/v2/fix.undo.txt",
                                                   .undo_folder = "out/v2/fix.undo",
                                                   .undo_folder_in_list = "fix.undo",
                                                   .list_folder = "out/v2/"}},
                                         NamesRow{"OnlyTheLastExtensionGoes",
                                                  "a.b.c",
                                                  "/",
                                                  {.data_folder = "a.b",
                                                   .data_folder_in_list = "a.b",
                                                   .undo_list = "a.b.undo.c",
                                                   .undo_folder = "a.b.undo",
                                                   .undo_folder_in_list = "a.b.undo",
                                                   .list_folder = ""}},
                                         NamesRow{"WithoutAnExtensionTheFolderGetsOne",
                                                  "fix",
                                                  "/",
                                                  {.data_folder = "fix.data",
                                                   .data_folder_in_list = "fix.data",
                                                   .undo_list = "fix.undo",
                                                   .undo_folder = "fix.data.undo",
                                                   .undo_folder_in_list = "fix.data.undo",
                                                   .list_folder = ""}},
                                         NamesRow{"ALeadingDotIsNoExtension",
                                                  "dir.d/.fix",
                                                  "/",
                                                  {.data_folder = "dir.d/.fix.data",
                                                   .data_folder_in_list = ".fix.data",
                                                   .undo_list = "dir.d/.fix.undo",
                                                   .undo_folder = "dir.d/.fix.data.undo",
                                                   .undo_folder_in_list = ".fix.data.undo",
                                                   .list_folder = "dir.d/"}},
                                         NamesRow{
                                             "BackslashIsAnOrdinaryByteWhereItSeparatesNothing",
                                             "a\\fix.txt",
                                             "/",
                                             {.data_folder = "a\\fix",
                                              .data_folder_in_list = "a\\fix",
                                              .undo_list = "a\\fix.undo.txt",
                                              .undo_folder = "a\\fix.undo",
                                              .undo_folder_in_list = "a\\fix.undo",
                                              .list_folder = ""}},
                                         NamesRow{"WindowsSeparatorsAndDrive",
                                                  "C:patches\\fix.txt",
                                                  "\\/:",
                                                  {.data_folder = "C:patches\\fix",
                                                   .data_folder_in_list = "fix",
                                                   .undo_list = "C:patches\\fix.undo.txt",
                                                   .undo_folder = "C:patches\\fix.undo",
                                                   .undo_folder_in_list = "fix.undo",
                                                   .list_folder = "C:patches\\"}},
                                         NamesRow{"BlanksStayPartOfTheName",
                                                  " my fix .txt",
                                                  "/",
                                                  {.data_folder = " my fix ",
                                                   .data_folder_in_list = " my fix ",
                                                   .undo_list = " my fix .undo.txt",
                                                   .undo_folder = " my fix .undo",
                                                   .undo_folder_in_list = " my fix .undo",
                                                   .list_folder = ""}}),
                         tarnwick::test_support::RowName());

TEST(NamesForList, RefusesNamesThatAListLineCannotCarryOrThatNameAFolder) {
  using namespace std::string_literals;
  // Each of these names is refused with NamedFailure: names holding a line feed, a carriage
  // return, byte 0x1a or byte 0; a name ending in a separator; and the empty name.
  for (const std::string& list :
       {"a\nb.txt"s, "a\rb.txt"s, "a\x1a.txt"s, "a\0b.txt"s, "out/"s, ""s}) {
    EXPECT_THROW(NamesForList(list, "/"), NamedFailure) << list;
  }
  // Such bytes in the list's folder are no trouble: the list does not repeat the folder.
  EXPECT_EQ(NamesForList("a\nb/fix.txt", "/").data_folder_in_list, "fix");
}

// The checksum file takes the list's folder and stem; the checksum file names the lists relative
// to that folder.
TEST(NamesForList, GiveTheChecksumFileAndTheListsWithinTheirFolder) {
  struct Row {
    std::string list;
    std::string separators;
    std::string checksum_file, list_in_folder, undo_list_in_folder;
  };
  // The checksum file is the folder plus the stem plus ".sha256", so "a.b.c" gives "a.b.sha256".
  // The lists within their folder are the bare list names, which the checksum file uses.
  const Row rows[] = {
      {"fix.txt", "/", "fix.sha256", "fix.txt", "fix.undo.txt"},
      {"out/v2/fix.txt", "/", "out/v2/fix.sha256", "fix.txt", "fix.undo.txt"},
      {"out/fix", "/", "out/fix.sha256", "fix", "fix.undo"},
      {"a.b.c", "/", "a.b.sha256", "a.b.c", "a.b.undo.c"},
      {".fix", "/", ".fix.sha256", ".fix", ".fix.undo"},
      {"C:patches\\fix.txt", "\\/:", "C:patches\\fix.sha256", "fix.txt", "fix.undo.txt"},
  };
  for (const Row& row : rows) {
    const PatchSetNames names = NamesForList(row.list, row.separators);
    EXPECT_EQ(names.checksum_file, row.checksum_file) << row.list;
    EXPECT_EQ(names.list_in_folder, row.list_in_folder) << row.list;
    EXPECT_EQ(names.undo_list_in_folder, row.undo_list_in_folder) << row.list;
    // The invariant checked: the list's folder joined with the undo list's name within it gives
    // the full undo list name.
    EXPECT_EQ(names.list_folder + names.undo_list_in_folder, names.undo_list) << row.list;
  }
}

// Such a list would be its own checksum file (on Windows whatever the case of its letters).
TEST(NamesForList, RefusesAListNamedLikeAChecksumFile) {
  // ".sha256" is refused whatever the case of its letters, even with "/" as the only separator.
  for (const char* list : {"fix.sha256", "out/fix.SHA256", "fix.txt.Sha256"}) {
    EXPECT_THROW(NamesForList(list, "/"), NamedFailure) << list;
  }
  // ".sha256" has only a leading dot, so it has no extension and is accepted. In "fix.sha256.txt"
  // the last extension is ".txt", which leaves the stem "fix.sha256".
  EXPECT_EQ(NamesForList(".sha256", "/").checksum_file, ".sha256.sha256");
  EXPECT_EQ(NamesForList("fix.sha256.txt", "/").checksum_file, "fix.sha256.sha256");
}

TEST(DataFileName, HasFourDigitsAtLeastAndIsRecognised) {
  // Numbers are padded with zeros to four digits and grow wider past 9999. IsDataFileName refuses
  // three digits, another extension, a non-digit, no digits at all, trailing bytes, and a name
  // without ".bin".
  EXPECT_EQ(DataFileName(1), "0001.bin");
  EXPECT_EQ(DataFileName(42), "0042.bin");
  EXPECT_EQ(DataFileName(9999), "9999.bin");
  EXPECT_EQ(DataFileName(10000), "10000.bin");
  for (const int64_t n : {1, 9999, 10000, 123456}) EXPECT_TRUE(IsDataFileName(DataFileName(n)));
  for (const char* other : {"001.bin", "0001.txt", "00a1.bin", ".bin", "0001.bin~", "notes"}) {
    EXPECT_FALSE(IsDataFileName(other)) << other;
  }
}

}  // namespace
}  // namespace tarnwick::companions
