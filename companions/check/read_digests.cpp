#include "companions/check/read_digests.h"

#include "base/failure.h"

namespace tarnwick::companions {

void ReadDigests::Expect(const std::string& name) { taken_.try_emplace(name); }

bool ReadDigests::StillWants(const std::string& name) const {
  const auto found = taken_.find(name);
  return found != taken_.end() && !found->second;
}

void ReadDigests::Keep(const std::string& name,
                       const std::optional<platform::Sha256Digest>& digest) {
  const auto found = taken_.find(name);
  if (found != taken_.end()) found->second = digest;
}

std::optional<SumVerdict> ReadDigests::VerdictFor(const std::string& name,
                                                  const platform::Sha256Digest& expected) const {
  const auto found = taken_.find(name);
  if (found == taken_.end() || !found->second) return std::nullopt;
  const std::optional<platform::Sha256Digest>& digest = *found->second;
  return digest == expected ? SumVerdict::Matches : SumVerdict::Changed;
}

DigestTaking::DigestTaking(ReadDigests* digests, const std::string& name, BinaryFile& file)
    : digests_(digests), name_(name), file_(file) {
  if (digests_ == nullptr || !digests_->StillWants(name_)) return;
  if (!file_.IsRegularFile()) {
    digests_->Keep(name_, std::nullopt);
    return;
  }
  digest_.emplace();
  file_.TapReads(&*digest_);
}

DigestTaking::~DigestTaking() {
  if (digest_) file_.TapReads(nullptr);
}

void DigestTaking::Keep() {
  if (!digest_) return;
  try {
    const platform::Sha256Digest digest = digest_->FinishReading(file_);
    digests_->Keep(name_, digest);
  } catch (const IoFailure&) {
    // Not kept: the verification opens the file again and reports the failure as it finds it.
  }
  file_.TapReads(nullptr);
  digest_.reset();
}

}  // namespace tarnwick::companions
