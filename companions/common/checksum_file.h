#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/read_tap.h"
#include "companions/common/patch_set_names.h"
#include "engine/binary_file.h"
#include "platform/platform.h"

// The checksum file of a patch set (out/fix.sha256 beside out/fix.txt): the SHA-256 digest of
// every file of the set, in the format that `sha256sum -c` reads, so that a user can verify a set
// with standard tools as well as with tarnwick-check.
//
//   ba7816bf...f20015ad  fix.txt
//   248d6a61...19db06c1  fix/0001.bin
//
// Each line: 64 lower-case hexadecimal digits, two spaces, the file's name relative to the list's
// folder as the list spells it ('/' between folders), LF. A name holding a backslash or a line
// feed is written as sha256sum writes it: the line starts with a backslash and the name has them
// as "\\" and "\n". The line end is LF alone: `sha256sum -c` also takes CR LF, but Perl's
// `shasum -c` reads the CR as part of the name.
namespace tarnwick::companions {

struct ChecksumEntry {
  platform::Sha256Digest digest{};
  std::string name;  // relative to the list's folder, as the list spells it

  bool operator==(const ChecksumEntry&) const = default;
};

// Files are hashed through a buffer of this size.
constexpr size_t kHashChunkSize = 256 * 1024;

// The files of a set with `entries` entries, as its checksum file names them and in its order:
// the list, its data files, the undo list, its data files.
std::vector<std::string> FilesToSum(const PatchSetNames& names, int64_t entries);

// The checksum file's text, one line per entry in the order given.
std::string ChecksumFileText(const std::vector<ChecksumEntry>& entries);

// The entries of a checksum file's text, in its order. Takes what sha256sum writes: the digest in
// either case, two spaces or a space and '*' (sha256sum's binary mode), the escaped form above,
// LF or CR LF, the last line with or without its end. Anything else is refused: raises a
// NamedFailure about `file_name` whose reason names the line ("line 3: ..."); so is a text that
// names no file.
std::vector<ChecksumEntry> ParseChecksumFile(std::string_view text, const std::string& file_name);

// The digest of a file taken from the reads that a program makes of it for its own ends, in pieces
// of any size and from any place: as a tap (BinaryFile::TapReads, PatchListReader::TapReads) it
// adds each byte once and in order, from the first read that reaches it beyond the bytes added so
// far; a read that starts beyond them adds nothing. What no read reached is read at the end.
class DigestOfReads final : public ReadTap {
 public:
  void Took(int64_t position, std::span<const char> bytes) override;

  // The bytes added: the whole of a list or pipe that the reads went through to its end.
  int64_t Added() const { return added_; }

  // The digest of the bytes added.
  platform::Sha256Digest Finish();

  // The digest of the open regular file's bytes from its start to the length measured at its
  // open: the bytes that the reads did not reach are read now, in pieces of kHashChunkSize, and
  // the file's position is left at its end. Raises IoFailure.
  platform::Sha256Digest FinishReading(BinaryFile& file);

 private:
  platform::Sha256 hasher_;
  int64_t added_ = 0;
};

// The bytes of an open regular file, from its start to the length measured at its open, hashed
// in pieces of kHashChunkSize. Leaves the file's position at its end. Raises IoFailure.
platform::Sha256Digest HashOpenFile(BinaryFile& file);

// The digest of the named file, held with a shared hold while it is read. Raises a NamedFailure
// about it when it cannot be opened or read, or is not a regular file.
platform::Sha256Digest HashFile(const std::string& name);

// The checksum entries of the named files, each name relative to `folder` (which ends with its
// separator, or is empty for the current folder), hashed in that order.
std::vector<ChecksumEntry> HashFiles(const std::string& folder,
                                     const std::vector<std::string>& names);

// The entries of the named checksum file, read with a shared hold; none when there is no file of
// that name (or a folder, or a link that leads to no file, has it). Raises a NamedFailure about it
// when it cannot be read or looked at, is not a regular file, or is malformed (ParseChecksumFile).
std::optional<std::vector<ChecksumEntry>> ReadChecksumFileIfPresent(const std::string& name);

// What became of a file that a checksum file names.
enum class SumVerdict {
  Matches,  // its bytes have the digest
  Changed,  // other bytes, or no longer a regular file
  Missing,  // no file of that name (or a folder has it)
};

// Hashes the file that the entry names, relative to `folder`, and compares. Raises a NamedFailure
// about it when it is present but cannot be opened or read (held by a run, access refused).
SumVerdict VerifyEntry(const std::string& folder, const ChecksumEntry& entry);

// The words for the verdict, as they follow the file's name: "unchanged", "changed since the patch
// was made", "missing".
std::string_view WhatBecameOf(SumVerdict verdict);

}  // namespace tarnwick::companions
