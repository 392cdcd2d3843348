/*
 * Writes and reads checksum files in sha256sum's format and hashes the files they name.
 * ChecksumFileText escapes the names that need it. ParseChecksumFile splits the text into lines,
 * and ParseLine checks each one, raising a NamedFailure that names the line. DigestOfReads turns
 * tapped reads into a digest, and FinishReading reads what the taps missed; HashOpenFile, HashFile
 * and HashFiles build on it. ReadChecksumFileIfPresent and VerifyEntry open files with a shared
 * hold and tell an absent file from one that cannot be read.
 */
#include "companions/common/checksum_file.h"

#include <algorithm>
#include <memory>

#include "base/failure.h"
#include "companions/common/messages.h"

namespace tarnwick::companions {
namespace {

// Two hexadecimal digits per digest byte: 64 for SHA-256's 32 bytes.
constexpr size_t kDigestDigits = 2 * platform::Sha256Digest().size();

// sha256sum's separators after the digits: text mode, and binary mode, which reads the same bytes.
constexpr std::string_view kTextSeparator = "  ";
// The same length as the text separator, so ParseLine drops either one with a single
// remove_prefix.
constexpr std::string_view kBinarySeparator = " *";

// The bytes that a name cannot carry as they are in sha256sum's format.
bool NeedsEscape(std::string_view name) { return name.find_first_of("\\\n") != name.npos; }

std::string Escaped(std::string_view name) {
  std::string escaped;
  for (const char c : name) {
    if (c == '\\') {
      escaped += "\\\\";
    } else if (c == '\n') {
      escaped += "\\n";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

// The name that an escaped line spells; none for a backslash that starts neither "\\" nor "\n".
std::optional<std::string> Unescaped(std::string_view spelled) {
  std::string name;
  for (size_t i = 0; i < spelled.size(); ++i) {
    if (spelled[i] != '\\') {
      name += spelled[i];
    } else if (i + 1 < spelled.size() && (spelled[i + 1] == '\\' || spelled[i + 1] == 'n')) {
      // Pairs are read left to right. A name holding a backslash followed by 'n' is spelled
      // backslash, backslash, n; the first two pair up, giving back a backslash and a plain n
      // rather than a line feed.
      name += spelled[++i] == 'n' ? '\n' : '\\';
    } else {
      // A lone backslash at the end, or one before any other character, is refused.
      return std::nullopt;
    }
  }
  return name;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<platform::Sha256Digest> DigestSpelledBy(std::string_view digits) {
  // Digits beyond the 64th are left to the caller, which then looks for the separator there.
  if (digits.size() < kDigestDigits) return std::nullopt;
  platform::Sha256Digest digest{};
  for (size_t i = 0; i < digest.size(); ++i) {
    const int high = HexValue(digits[2 * i]);
    const int low = HexValue(digits[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // Either case is taken: "Ba" gives 11 * 16 + 10 = 186.
    digest[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return digest;
}

[[noreturn]] void RaiseAboutLine(const std::string& file_name, int64_t line,
                                 const std::string& reason) {
  RaiseAbout(file_name, "line " + std::to_string(line) + ": " + reason);
}

// One line, its line end taken off.
ChecksumEntry ParseLine(std::string_view line, const std::string& file_name, int64_t number) {
  if (line.empty()) RaiseAboutLine(file_name, number, "an empty line");
  // The backslash that marks an escaped name stands before the digits, as ChecksumFileText writes
  // it.
  const bool escaped = line.front() == '\\';
  if (escaped) line.remove_prefix(1);
  const std::optional<platform::Sha256Digest> digest = DigestSpelledBy(line);
  if (!digest) {
    RaiseAboutLine(file_name, number, "does not start with 64 hexadecimal digits");
  }
  line.remove_prefix(kDigestDigits);
  if (!line.starts_with(kTextSeparator) && !line.starts_with(kBinarySeparator)) {
    RaiseAboutLine(file_name, number, "no two spaces between the digits and the name");
  }
  // Both separators are two characters long.
  line.remove_prefix(kTextSeparator.size());
  if (line.empty()) RaiseAboutLine(file_name, number, "no file name after the digits");
  std::optional<std::string> name = escaped ? Unescaped(line) : std::string(line);
  if (!name) {
    RaiseAboutLine(file_name, number,
                   "a backslash in the name stands for neither \\ nor a line feed");
  }
  // No file name can hold byte 0, and an unescaped line may carry one.
  if (name->find('\0') != std::string::npos) {
    RaiseAboutLine(file_name, number, "the name holds byte 0");
  }
  return {*digest, std::move(*name)};
}

// Whether a file is at the name itself; raises a NamedFailure when the name cannot be looked at.
bool FileIsAt(const std::string& name) {
  const platform::NameItself itself = platform::LookUpNameItself(name);
  if (itself.error != 0) RaiseAbout(name, "cannot look at it: " + SystemMessage(itself.error));
  // Only these kinds count as a file at the name; any other kind answers false, which lets
  // ReadChecksumFileIfPresent report no file.
  return itself.kind == platform::EntryKind::File || itself.kind == platform::EntryKind::Other;
}

}  // namespace

std::vector<std::string> FilesToSum(const PatchSetNames& names, int64_t entries) {
  std::vector<std::string> files;
  // Room for the two lists and for one data file per entry in each folder.
  files.reserve(2 * static_cast<size_t>(entries) + 2);
  files.push_back(names.list_in_folder);
  for (int64_t n = 1; n <= entries; ++n) {
    // Data files are numbered from 1 to entries.
    files.push_back(names.data_folder_in_list + "/" + DataFileName(n));
  }
  files.push_back(names.undo_list_in_folder);
  for (int64_t n = 1; n <= entries; ++n) {
    files.push_back(names.undo_folder_in_list + "/" + DataFileName(n));
  }
  return files;
}

std::string ChecksumFileText(const std::vector<ChecksumEntry>& entries) {
  std::string text;
  for (const ChecksumEntry& entry : entries) {
    const bool escape = NeedsEscape(entry.name);
    // The marking backslash goes before the digits, where ParseLine looks for it.
    if (escape) text += '\\';
    text += platform::HexSpelling(entry.digest);
    text += kTextSeparator;
    text += escape ? Escaped(entry.name) : entry.name;
    text += '\n';
  }
  return text;
}

std::vector<ChecksumEntry> ParseChecksumFile(std::string_view text, const std::string& file_name) {
  // Only a text with no bytes is refused here; a text of a bare line feed reaches ParseLine as an
  // empty line.
  if (text.empty()) RaiseAbout(file_name, "names no file");
  std::vector<ChecksumEntry> entries;
  int64_t number = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without LF takes the rest; a final LF empties the text, so no empty line follows
    // it.
    text.remove_prefix(end == text.npos ? text.size() : end + 1);
    // Dropping the CR is what lets CR LF line ends through.
    if (line.ends_with('\r')) line.remove_suffix(1);
    entries.push_back(ParseLine(line, file_name, ++number));
  }
  return entries;
}

void DigestOfReads::Took(int64_t position, std::span<const char> bytes) {
  const int64_t end = position + static_cast<int64_t>(bytes.size());
  // A read starting past the added bytes would leave a gap, and one ending at or before them has
  // nothing new. With 100 bytes added, a read of 80 bytes at 60 adds its last 40 and moves added_
  // to 140.
  if (position > added_ || end <= added_) return;
  const std::span<const char> unseen = bytes.subspan(static_cast<size_t>(added_ - position));
  hasher_.Add(unseen.data(), unseen.size());
  added_ = end;
}

platform::Sha256Digest DigestOfReads::Finish() {
  platform::Sha256Digest digest{};
  // A failing hasher is raised as an IoFailure.
  if (const int error = hasher_.Finish(digest); error != 0) {
    throw IoFailure(error, CallerLocation());
  }
  return digest;
}

platform::Sha256Digest DigestOfReads::FinishReading(BinaryFile& file) {
  const int64_t size = file.Size();
  if (added_ < size) {
    const std::unique_ptr<char[]> buffer(
        new char[static_cast<size_t>(std::min<int64_t>(size - added_, kHashChunkSize))]);
    file.SeekFromStart(added_);
    // Shown to Took whether or not the file is tapped: a byte that a tap added is not added twice.
    while (added_ < size) {
      const int64_t at = added_;
      const auto step = static_cast<size_t>(std::min<int64_t>(size - at, kHashChunkSize));
      file.Read(buffer.get(), step);
      // Each read begins at added_, so Took adds all of it and the loop advances.
      Took(at, {buffer.get(), step});
    }
  }
  // Done even when the taps reached the end, so the position is left at the end either way.
  file.SeekFromStart(size);
  return Finish();
}

platform::Sha256Digest HashOpenFile(BinaryFile& file) {
  // A fresh digest has nothing added, so the whole file is read.
  return DigestOfReads().FinishReading(file);
}

platform::Sha256Digest HashFile(const std::string& name) {
  BinaryFile file =
      AboutFile(name, "cannot open it", [&] { return BinaryFile::OpenSharedForReading(name); });
  // Refused before reading: a device or a pipe may never end.
  if (!file.IsRegularFile()) RaiseAbout(name, "not a regular file");
  return AboutFile(name, "cannot read it", [&] { return HashOpenFile(file); });
}

std::vector<ChecksumEntry> HashFiles(const std::string& folder,
                                     const std::vector<std::string>& names) {
  std::vector<ChecksumEntry> entries;
  entries.reserve(names.size());
  // Opened by folder plus name; the entry keeps the name relative to the folder, as the checksum
  // file spells it.
  for (const std::string& name : names) entries.push_back({HashFile(folder + name), name});
  return entries;
}

std::optional<std::vector<ChecksumEntry>> ReadChecksumFileIfPresent(const std::string& name) {
  std::optional<BinaryFile> file = AboutFile(
      name, "cannot open it", [&] { return BinaryFile::OpenSharedForReadingIfPresent(name); });
  // An open that failed, and whose look-up failed as well, answers "no file": a set goes
  // unverified only where the name surely holds none, so such a file is opened again to be read
  // or to tell its failure.
  if (!file && FileIsAt(name)) {
    file =
        AboutFile(name, "cannot open it", [&] { return BinaryFile::OpenSharedForReading(name); });
  }
  if (!file) return std::nullopt;
  if (!file->IsRegularFile()) RaiseAbout(name, "not a regular file");
  // The whole file is read at once into a string of the size measured at the open.
  std::string text(static_cast<size_t>(file->Size()), '\0');
  AboutFile(name, "cannot read it", [&] { file->Read(text.data(), text.size()); });
  return ParseChecksumFile(text, name);
}

SumVerdict VerifyEntry(const std::string& folder, const ChecksumEntry& entry) {
  const std::string name = folder + entry.name;
  std::optional<BinaryFile> file = AboutFile(
      name, "cannot open it", [&] { return BinaryFile::OpenSharedForReadingIfPresent(name); });
  // An absent file is a verdict, Missing, rather than a failure.
  if (!file) return SumVerdict::Missing;
  // A device or a pipe in a data file's place is not what was made, and may never end.
  if (!file->IsRegularFile()) return SumVerdict::Changed;
  const platform::Sha256Digest digest =
      AboutFile(name, "cannot read it", [&] { return HashOpenFile(*file); });
  return digest == entry.digest ? SumVerdict::Matches : SumVerdict::Changed;
}

std::string_view WhatBecameOf(SumVerdict verdict) {
  switch (verdict) {
    case SumVerdict::Matches:
      return "unchanged";
    case SumVerdict::Changed:
      return "changed since the patch was made";
    case SumVerdict::Missing:
      return "missing";
  }
  // Reached only for a value outside the enumerators.
  return "";
}

}  // namespace tarnwick::companions
