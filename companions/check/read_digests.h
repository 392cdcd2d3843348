#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "companions/common/checksum_file.h"
#include "engine/binary_file.h"
#include "platform/platform.h"

namespace tarnwick::companions {

// The digests of the files of a set that the check reads anyway to judge the entries, taken from
// those reads, so that the verification of the checksum file need not read them again. Each file
// is known by the name that opens it, and by its place among the files that the verification
// goes through; every file is expected before any digest is kept.
class ReadDigests {
 public:
  // A digest, or none for a file that is not a regular file (a device or a pipe in a data file's
  // place), whose bytes are not what was made; none at all until one is kept.
  using Kept = std::optional<std::optional<platform::Sha256Digest>>;

  // Room for this many files: a made set has tens of thousands.
  void Reserve(size_t files);
  // The verification's next file, by the name that opens it; a name given twice is taken for
  // the first.
  void Expect(const std::string& name);
  bool Expects(const std::string& name) const { return place_.contains(name); }

  // Where the named file's digest is to be kept, if it is expected and not kept yet; otherwise
  // nullptr.
  Kept* Wanted(const std::string& name);
  // Keeps the digest where Wanted answers a place.
  void Keep(const std::string& name, const std::optional<platform::Sha256Digest>& digest);

  // The verdict on the verification's file at `place` (0 for the first expected) against the
  // digest that the checksum file gives it, by what was kept; none where no read took it.
  std::optional<SumVerdict> VerdictFor(size_t place, const platform::Sha256Digest& expected) const;

 private:
  std::unordered_map<std::string, size_t> place_;  // by name: the first place of each
  std::vector<Kept> kept_;                         // by place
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
  ReadDigests::Kept* kept_;
  BinaryFile& file_;
  std::optional<DigestOfReads> digest_;  // while the file is tapped
};

}  // namespace tarnwick::companions
