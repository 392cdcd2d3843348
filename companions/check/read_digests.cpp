/*
 * Keeps, for each file that the verification will go through, the digest taken while the check
 * reads that file for its own ends. Expect gives places in call order. Wanted hands out a place's
 * slot only while it is empty. DigestTaking taps the file's reads from its construction, and its
 * Keep reads the rest and fills the slot.
 */
#include "companions/check/read_digests.h"

#include "base/failure.h"

namespace tarnwick::companions {

void ReadDigests::Reserve(size_t files) {
  place_.reserve(files);
  kept_.reserve(files);
}

void ReadDigests::Expect(const std::string& name) {
  // A repeated name keeps its first place but still adds a slot, so places stay in step with the
  // verification's order; that later slot is never filled and gets no verdict.
  place_.try_emplace(name, kept_.size());
  kept_.emplace_back();
}

ReadDigests::Kept* ReadDigests::Wanted(const std::string& name) {
  const auto found = place_.find(name);
  // A filled slot, even one holding an inner none, is not handed out again, so the first digest
  // taken stands.
  if (found == place_.end() || kept_[found->second]) return nullptr;
  return &kept_[found->second];
}

void ReadDigests::Keep(const std::string& name,
                       const std::optional<platform::Sha256Digest>& digest) {
  if (Kept* kept = Wanted(name)) *kept = digest;
}

std::optional<SumVerdict> ReadDigests::VerdictFor(size_t place,
                                                  const platform::Sha256Digest& expected) const {
  if (place >= kept_.size() || !kept_[place]) return std::nullopt;
  const std::optional<platform::Sha256Digest>& digest = *kept_[place];
  // A kept inner none compares unequal to any digest, so a file that was not regular is judged
  // Changed.
  return digest == expected ? SumVerdict::Matches : SumVerdict::Changed;
}

DigestTaking::DigestTaking(ReadDigests* digests, const std::string& name, BinaryFile& file)
    : kept_(digests == nullptr ? nullptr : digests->Wanted(name)), file_(file) {
  if (kept_ == nullptr) return;
  if (!file_.IsRegularFile()) {
    *kept_ = std::optional<platform::Sha256Digest>();
    kept_ = nullptr;
    return;
  }
  digest_.emplace();
  file_.TapReads(&*digest_);
}

DigestTaking::~DigestTaking() {
  // Keep was not reached: the tap is taken off so that the file never calls into the destroyed
  // digest.
  if (digest_) file_.TapReads(nullptr);
}

void DigestTaking::Keep() {
  if (!digest_) return;
  try {
    *kept_ = digest_->FinishReading(file_);
  } catch (const IoFailure&) {
    // Not kept: the verification opens the file again and reports the failure as it finds it.
  }
  // After this the destructor does nothing, and a second Keep returns at once.
  file_.TapReads(nullptr);
  digest_.reset();
}

}  // namespace tarnwick::companions
