// The checksum file of a patch set: its lines written and read back, the files it names, and the
// files hashed and verified on disk in a scratch folder.

#include "companions/common/checksum_file.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "companions/common/messages.h"
#include "tests/support/distinct_bytes.h"
#include "tests/support/row_names.h"
#include "tests/support/scratch_folder.h"

namespace tarnwick::companions {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;
using platform::Sha256Digest;
using test_support::ScratchFolder;

// Sixty-four lower-case hexadecimal digits that the rows pair with kAbc; the HashFile test below
// checks that they are the spelling of the digest of a file holding "abc". The malformed rows cut
// one digit off or add one to get 63 or 65.
const std::string kAbcHex = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
// Paired with kEmpty, the digest of no bytes, in the rows; the round-trip rows only pass if the
// two agree.
const std::string kEmptyHex = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// Text pieces end to end. (A literal before a string with + makes GCC 12 warn wrongly at -O3.)
std::string Joined(std::initializer_list<std::string_view> pieces) {
  std::string text;
  for (const std::string_view piece : pieces) text.append(piece);
  return text;
}

// A reference digest taken straight through platform::Sha256, apart from HashFile and the
// checksum-file code, so the hashing tests compare against a separate path. A nonzero result from
// Finish is recorded as a test failure, but the digest is still returned.
Sha256Digest DigestOf(const std::string& bytes) {
  platform::Sha256 hasher;
  hasher.Add(bytes.data(), bytes.size());
  Sha256Digest digest{};
  EXPECT_EQ(hasher.Finish(digest), 0);
  return digest;
}

// Worked out during static initialisation, before any test runs. They serve both as entries to
// write and as the results expected from hashing.
const Sha256Digest kAbc = DigestOf("abc");
const Sha256Digest kEmpty = DigestOf("");

// --- Text --------------------------------------------------------------------------------------

struct TextRow {
  const char* name;
  std::vector<ChecksumEntry> entries;
  std::string text;
};

using tarnwick::test_support::PrintTo;

class TextRows : public testing::TestWithParam<TextRow> {};

// Written as sha256sum writes it, and read back to the same entries.
TEST_P(TextRows, AreWhatSha256sumWritesAndReadBack) {
  // Each row is checked both ways: the entries must write to exactly the text, and the text must
  // parse back to equal entries. The second argument to ParseChecksumFile is only the name a
  // failure carries (see the malformed rows).
  const TextRow& row = GetParam();
  EXPECT_EQ(ChecksumFileText(row.entries), row.text);
  EXPECT_EQ(ParseChecksumFile(row.text, "fix.sha256"), row.entries);
}

// For "a\b.txt", the line gains a leading backslash and the name's backslash is doubled. For a
// name holding a line feed, the feed becomes backslash-n and the trailing backslash is doubled.
// The name " a b " follows the two separating spaces, so three spaces appear in a row.
INSTANTIATE_TEST_SUITE_P(
    Rows, TextRows,
    testing::Values(
        TextRow{"OneLinePerFileInOrder",
                {{kAbc, "fix.txt"}, {kEmpty, "fix/0001.bin"}},
                kAbcHex + "  fix.txt\n" + kEmptyHex + "  fix/0001.bin\n"},
        TextRow{"BlanksInANameStay", {{kAbc, " a b "}}, kAbcHex + "   a b \n"},
        TextRow{"ABackslashEscapesTheLine",
                {{kAbc, "a\\b.txt"}},
                Joined({"\\", kAbcHex, "  a\\\\b.txt\n"})},
        TextRow{"ALineFeedEscapesTheLine",
                {{kEmpty, "a\nb\\"}},
                Joined({"\\", kEmptyHex, "  a\\nb\\\\\n"})},
        TextRow{"HighBytesAsTheyAre", {{kAbc, "caf\xe9.txt"}}, kAbcHex + "  caf\xe9.txt\n"}));

struct ReadRow {
  const char* name;
  std::string text;
  std::vector<ChecksumEntry> entries;
};

using tarnwick::test_support::PrintTo;

class ReadRows : public testing::TestWithParam<ReadRow> {};

// What sha256sum -c takes besides what is written here.
TEST_P(ReadRows, TakeWhatSha256sumTakes) {
  // Only the parsing direction is checked, because these spellings are accepted but are not what
  // ChecksumFileText writes.
  const ReadRow& row = GetParam();
  EXPECT_EQ(ParseChecksumFile(row.text, "fix.sha256"), row.entries);
}

// Maps only a to f onto A to F. Decimal digits pass through unchanged.
std::string Upper(std::string hex) {
  for (char& c : hex) c = c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c;
  return hex;
}

// CR before LF is dropped, and a last line without its LF still counts. A space then '*' marks
// binary mode, and the '*' is not part of the name. A backslash inside a line that does not start
// with one is kept as an ordinary byte.
INSTANTIATE_TEST_SUITE_P(
    Rows, ReadRows,
    testing::Values(ReadRow{"CrLfLineEnds",
                            kAbcHex + "  fix.txt\r\n" + kEmptyHex + "  fix/0001.bin\r\n",
                            {{kAbc, "fix.txt"}, {kEmpty, "fix/0001.bin"}}},
                    ReadRow{"LastLineWithoutItsEnd", kAbcHex + "  fix.txt", {{kAbc, "fix.txt"}}},
                    ReadRow{"UpperCaseDigits", Upper(kAbcHex) + "  fix.txt\n", {{kAbc, "fix.txt"}}},
                    ReadRow{"BinaryModeMarker", kAbcHex + " *fix.txt\n", {{kAbc, "fix.txt"}}},
                    ReadRow{
                        "ABackslashUnescapedIsItself", kAbcHex + "  a\\b\n", {{kAbc, "a\\b"}}}));

struct MalformedRow {
  const char* name;
  std::string text;
  std::string reason;
};

using tarnwick::test_support::PrintTo;

class MalformedRows : public testing::TestWithParam<MalformedRow> {};

// The parse must throw NamedFailure carrying exactly the name passed in and the row's reason. If
// nothing is thrown, ADD_FAILURE records it; an exception of another type propagates and gtest
// reports it.
TEST_P(MalformedRows, AreRefusedNamingTheLine) {
  const MalformedRow& row = GetParam();
  try {
    ParseChecksumFile(row.text, "out/fix.sha256");
    ADD_FAILURE() << "no failure";
  } catch (const NamedFailure& failure) {
    EXPECT_EQ(failure.name(), "out/fix.sha256");
    EXPECT_EQ(failure.reason(), row.reason);
  }
}

const std::string kGood = kAbcHex + "  fix.txt\n";

INSTANTIATE_TEST_SUITE_P(
    Rows, MalformedRows,
    testing::Values(
        MalformedRow{"Empty", "", "names no file"},
        MalformedRow{"OnlyALineEnd", "\n", "line 1: an empty line"},
        MalformedRow{"EmptyLineBetween", kGood + "\n" + kGood, "line 2: an empty line"},
        MalformedRow{"EmptyLineAtTheEnd", kGood + "\r\n", "line 2: an empty line"},
        MalformedRow{"SixtyThreeDigits", kGood + kAbcHex.substr(1) + "  fix.txt\n",
                     "line 2: does not start with 64 hexadecimal digits"},
        MalformedRow{"SixtyFiveDigits", kAbcHex + "a  fix.txt\n",
                     "line 1: no two spaces between the digits and the name"},
        MalformedRow{"NotHexadecimal", Joined({"g", kAbcHex.substr(1), "  fix.txt\n"}),
                     "line 1: does not start with 64 hexadecimal digits"},
        MalformedRow{"ShortLine", "abc  fix.txt\n",
                     "line 1: does not start with 64 hexadecimal digits"},
        MalformedRow{"TaggedFormat", Joined({"SHA256 (fix.txt) = ", kAbcHex, "\n"}),
                     "line 1: does not start with 64 hexadecimal digits"},
        MalformedRow{"Comment", Joined({"# made by hand\n", kGood}),
                     "line 1: does not start with 64 hexadecimal digits"},
        MalformedRow{"OneSpace", kAbcHex + " fix.txt\n",
                     "line 1: no two spaces between the digits and the name"},
        MalformedRow{"Tab", kAbcHex + "\tfix.txt\n",
                     "line 1: no two spaces between the digits and the name"},
        MalformedRow{"NoName", kGood + kAbcHex + "  \n", "line 2: no file name after the digits"},
        MalformedRow{"NoNameBinary", kAbcHex + " *", "line 1: no file name after the digits"},
        MalformedRow{"UnknownEscape", Joined({"\\", kAbcHex, "  a\\tb\n"}),
                     "line 1: a backslash in the name stands for neither \\ nor a line feed"},
        MalformedRow{"EscapeCutShort", Joined({"\\", kAbcHex, "  ab\\\n"}),
                     "line 1: a backslash in the name stands for neither \\ nor a line feed"},
        MalformedRow{"ByteZeroInTheName", kAbcHex + "  fix\0.txt\n"s,
                     "line 1: the name holds byte 0"}));

// --- The set's files ---------------------------------------------------------------------------

TEST(FilesToSum, AreTheListItsDataTheUndoListAndItsData) {
  // The order is: the list, its n data files, the undo list, then the undo data files. All names
  // are relative to the list's folder. A count of 0 leaves only the two lists. With "\\/:" as
  // separators, "C:\out\" is taken as the folder and dropped.
  EXPECT_EQ(FilesToSum(NamesForList("out/v2/fix.txt", "/"), 2),
            (std::vector<std::string>{"fix.txt", "fix/0001.bin", "fix/0002.bin", "fix.undo.txt",
                                      "fix.undo/0001.bin", "fix.undo/0002.bin"}));
  EXPECT_EQ(
      FilesToSum(NamesForList("fix", "/"), 1),
      (std::vector<std::string>{"fix", "fix.data/0001.bin", "fix.undo", "fix.data.undo/0001.bin"}));
  EXPECT_EQ(FilesToSum(NamesForList("C:\\out\\fix.txt", "\\/:"), 0),
            (std::vector<std::string>{"fix.txt", "fix.undo.txt"}));
}

// --- Files on disk -----------------------------------------------------------------------------

TEST(HashFile, GivesTheDigestOfEveryByteWhateverTheSize) {
  const ScratchFolder scratch;
  // Sizes on either side of the chunk size, and just past two chunks, so a digest that lost or
  // repeated bytes at a chunk border would differ. Seeding with the size gives each file different
  // bytes, even though the same "data.bin" is rewritten each time.
  const size_t sizes[] = {0, 3, kHashChunkSize - 1, kHashChunkSize, 2 * kHashChunkSize + 1};
  for (const size_t size : sizes) {
    const std::string bytes = test_support::DistinctBytes(size, static_cast<unsigned>(size));
    const std::string name = scratch.Write("data.bin", bytes);
    EXPECT_EQ(HashFile(name), DigestOf(bytes)) << size << " bytes";
  }
  EXPECT_EQ(platform::HexSpelling(HashFile(scratch.Write("abc.bin", "abc"))), kAbcHex);
}

TEST(HashFile, NamesAFileItCannotHash) {
  const ScratchFolder scratch;
  const std::string folder = scratch / "folder";
  // Writing a file inside makes "folder" a real directory. Both the absent file and the directory
  // must raise NamedFailure naming the path as it was passed.
  scratch.Write("folder/inside.bin", "x");
  for (const std::string& name : {scratch / "absent.bin", folder}) {
    try {
      HashFile(name);
      ADD_FAILURE() << name << ": no failure";
    } catch (const NamedFailure& failure) {
      EXPECT_EQ(failure.name(), name);
    }
  }
}

TEST(HashFiles, NamesEachFileRelativeToTheFolder) {
  const ScratchFolder scratch;
  scratch.Write("out/fix.txt", "abc");
  scratch.Write("out/fix/0001.bin", "");
  // The folder is given with its trailing slash. The entries carry the relative names as passed,
  // not the joined paths.
  const std::string folder = scratch / "out/";
  EXPECT_EQ(HashFiles(folder, {"fix.txt", "fix/0001.bin"}),
            (std::vector<ChecksumEntry>{{kAbc, "fix.txt"}, {kEmpty, "fix/0001.bin"}}));
}

// One chunk plus 10 bytes, so truncating to kHashChunkSize cuts exactly at the chunk border, and
// the last byte lies in the second chunk.
const std::string kMade = test_support::DistinctBytes(kHashChunkSize + 10, 3);

std::string WithLastByteChanged(std::string bytes) {
  // Flipping the lowest bit changes the byte while keeping the size, so only the digest can show
  // the change.
  bytes.back() = static_cast<char>(bytes.back() ^ 1);
  return bytes;
}

// folder_in_its_place removes the file and creates a directory under the same path.
struct VerifyRow {
  const char* name;
  std::string bytes_now;  // what the file holds at the check
  bool remove = false;
  bool folder_in_its_place = false;
  SumVerdict verdict;
};

using tarnwick::test_support::PrintTo;

class VerifyRows : public testing::TestWithParam<VerifyRow> {};

TEST_P(VerifyRows, TellWhatBecameOfTheFile) {
  const VerifyRow& row = GetParam();
  const ScratchFolder scratch;
  // The entry is hashed from kMade first, then the file is rewritten with the row's bytes, so each
  // verdict compares the old digest against the file as it is now.
  const std::string name = scratch.Write("out/fix/0001.bin", kMade);
  const ChecksumEntry entry = HashFiles(scratch / "out/", {"fix/0001.bin"}).front();
  scratch.Write("out/fix/0001.bin", row.bytes_now);
  if (row.remove || row.folder_in_its_place) std::filesystem::remove(name);
  if (row.folder_in_its_place) std::filesystem::create_directory(name);
  EXPECT_EQ(VerifyEntry(scratch / "out/", entry), row.verdict);
}

// An emptied or truncated file still exists, so it is Changed, not Missing. A directory in the
// file's place counts as Missing, like a removed file.
INSTANTIATE_TEST_SUITE_P(
    Rows, VerifyRows,
    testing::Values(
        VerifyRow{"Unchanged", kMade, false, false, SumVerdict::Matches},
        VerifyRow{"OneByteChanged", WithLastByteChanged(kMade), false, false, SumVerdict::Changed},
        VerifyRow{"Truncated", kMade.substr(0, kHashChunkSize), false, false, SumVerdict::Changed},
        VerifyRow{"Emptied", "", false, false, SumVerdict::Changed},
        VerifyRow{"Removed", kMade, true, false, SumVerdict::Missing},
        VerifyRow{"AFolderInItsPlace", kMade, false, true, SumVerdict::Missing}));

// --- Digests taken from reads made for other ends ----------------------------------------------

// Reads of a file, each {offset, length}, made through BinaryFile::Read with the digest tapping
// them, as the check's comparisons read a data file.
struct TappedReadsRow {
  const char* name;
  // Each pair is an offset and a length, and each read is made at that offset.
  std::vector<std::pair<int64_t, size_t>> reads;
};

using test_support::PrintTo;

class TappedReadsRows : public testing::TestWithParam<TappedReadsRow> {};

TEST_P(TappedReadsRows, GiveTheDigestOfTheWholeFile) {
  const ScratchFolder scratch;
  // The buffer is as long as the file, so it can hold any read in the rows. After the reads,
  // FinishReading must read whatever the digest still lacks. The file must then be positioned at
  // its end.
  BinaryFile file = BinaryFile::OpenSharedForReading(scratch.Write("data.bin", kMade));
  DigestOfReads digest;
  file.TapReads(&digest);
  std::string buffer(kMade.size(), '\0');
  for (const auto& [offset, n] : GetParam().reads) {
    file.SeekFromStart(offset);
    file.Read(buffer.data(), n);
  }
  EXPECT_EQ(digest.FinishReading(file), DigestOf(kMade));
  EXPECT_EQ(file.Position(), static_cast<int64_t>(kMade.size()));
}

// The same chunk size as int64_t, to match the offset type of the read pairs.
constexpr int64_t kChunk = kHashChunkSize;

// Overlapping reads add only bytes past what was already added: after {0,100}, {50,100} and
// {0,200}, the totals are 100, 150 and 200. A read at kChunk before anything was added contributes
// nothing. The later reads at 0 and 5 bring the total to 10, and FinishReading reads the rest.
INSTANTIATE_TEST_SUITE_P(
    Reads, TappedReadsRows,
    testing::Values(TappedReadsRow{"None", {}}, TappedReadsRow{"TheWholeFile", {{0, kMade.size()}}},
                    TappedReadsRow{"InPiecesThatStopShort", {{0, 10}, {10, kHashChunkSize}}},
                    TappedReadsRow{"OverlappingAndRepeated", {{0, 100}, {50, 100}, {0, 200}}},
                    TappedReadsRow{"BeyondWhatWasAddedFirst", {{kChunk, 10}, {0, 5}, {5, 5}}},
                    TappedReadsRow{"AtTheEndOnly", {{kChunk, 10}}}),
    test_support::RowName());

// What the reads added is not read again: the rest is read from where they stopped.
TEST(DigestOfReads, ReadsOnlyWhatNoReadReached) {
  const ScratchFolder scratch;
  BinaryFile file = BinaryFile::OpenSharedForReading(scratch.Write("data.bin", kMade));
  const std::string other_start(100, 'x');
  DigestOfReads digest;
  // The 100 bytes of 'x' are taken as the file's first 100 bytes. FinishReading continues from
  // offset 100 without rereading, so the digest covers the x's followed by the file's bytes from
  // 100 onward.
  digest.Took(0, other_start);
  EXPECT_EQ(digest.Added(), 100);
  EXPECT_EQ(digest.FinishReading(file), DigestOf(other_start + kMade.substr(100)));
}

// A list or a pipe, read to its end by its own reads.
TEST(DigestOfReads, GivesTheDigestOfWhatWasAdded) {
  DigestOfReads digest;
  // "ab" adds 2 bytes. "bc" at offset 1 overlaps and adds only 'c', for 3 bytes spelling "abc".
  // "zz" at offset 5 leaves a gap after byte 3, so it adds nothing, and Finish gives kAbc.
  digest.Took(0, "ab"sv);
  digest.Took(1, "bc"sv);
  digest.Took(5, "zz"sv);  // beyond: nothing
  EXPECT_EQ(digest.Added(), 3);
  EXPECT_EQ(digest.Finish(), kAbc);
}

TEST(WhatBecameOf, SaysItInWords) {
  EXPECT_EQ(WhatBecameOf(SumVerdict::Matches), "unchanged");
  EXPECT_EQ(WhatBecameOf(SumVerdict::Changed), "changed since the patch was made");
  EXPECT_EQ(WhatBecameOf(SumVerdict::Missing), "missing");
}

TEST(ReadChecksumFileIfPresent, ReadsParsesOrAnswersNone) {
  const ScratchFolder scratch;
  // Both an absent file and a directory answer nullopt, not a failure.
  EXPECT_EQ(ReadChecksumFileIfPresent(scratch / "fix.sha256"), std::nullopt);
  scratch.Write("folder/x", "");
  EXPECT_EQ(ReadChecksumFileIfPresent(scratch / "folder"), std::nullopt);

  // CR LF line ends are taken here as in ParseChecksumFile.
  const std::string name = scratch.Write("fix.sha256", kAbcHex + "  fix.txt\r\n");
  EXPECT_EQ(ReadChecksumFileIfPresent(name), (std::vector<ChecksumEntry>{{kAbc, "fix.txt"}}));

  // Empty text and a bad second line are both failures, not nullopt. Each failure names the
  // checksum file as passed.
  for (const std::string& text : {""s, kGood + "bad\n"}) {
    scratch.Write("fix.sha256", text);
    try {
      ReadChecksumFileIfPresent(name);
      ADD_FAILURE() << "no failure for " << text;
    } catch (const NamedFailure& failure) {
      EXPECT_EQ(failure.name(), name);
      EXPECT_EQ(failure.reason(), text.empty()
                                      ? "names no file"
                                      : "line 2: does not start with 64 hexadecimal digits");
    }
  }
}

}  // namespace
}  // namespace tarnwick::companions
