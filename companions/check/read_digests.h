#pragma once

#include <optional>
#include <string>
#include <unordered_map>

#include "companions/common/checksum_file.h"
#include "engine/binary_file.h"
#include "platform/platform.h"

namespace tarnwick::companions {

// The digests of the files of a set that the check reads anyway to judge the entries, taken from
// those reads, so that the verification of the checksum file need not read them again. Each file
// is known by the name that opens it.
class ReadDigests {
 public:
  // A file whose digest the verification needs.
  void Expect(const std::string& name);
  bool Expects(const std::string& name) const { return taken_.contains(name); }
  // Whether the file's digest is needed and not taken yet.
  bool StillWants(const std::string& name) const;

  // The digest of the file's bytes; none for a file that is not a regular file (a device or a
  // pipe in a data file's place), whose bytes are not what was made.
  void Keep(const std::string& name, const std::optional<platform::Sha256Digest>& digest);

  // The file's verdict against the digest that the checksum file gives it, by what was kept;
  // none where no read took it.
  std::optional<SumVerdict> VerdictFor(const std::string& name,
                                       const platform::Sha256Digest& expected) const;

 private:
  // A digest, or none for a file that is not regular; none at all until one is kept.
  using Kept = std::optional<std::optional<platform::Sha256Digest>>;
  std::unordered_map<std::string, Kept> taken_;
};

// Takes the digest of a file opened to judge an entry, from the reads that judge it, where
// `digests` (which may be nullptr) still wants it: the reads are tapped from here on, and Keep
// reads what they did not reach. Must not outlive the file.
class DigestTaking {
 public:
  DigestTaking(ReadDigests* digests, const std::string& name, BinaryFile& file);
  ~DigestTaking();
  DigestTaking(const DigestTaking&) = delete;
  DigestTaking& operator=(const DigestTaking&) = delete;

  // Reads the rest of the file and keeps its digest. A file that cannot be read is left to the
  // verification, which reads it once more and says what went wrong.
  void Keep();

 private:
  ReadDigests* digests_;
  const std::string& name_;
  BinaryFile& file_;
  std::optional<DigestOfReads> digest_;  // while the file is tapped
};

}  // namespace tarnwick::companions
