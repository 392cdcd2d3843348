/*
 * Wraps a platform file with a position the program keeps itself: each open turns a platform error
 * into an IoFailure, and reads and writes pass the position to the system, moving it only after
 * the whole transfer succeeded. CopyBytes lets the system copy between the files while it can,
 * then moves what is left through one buffer with Read and Write, so only that remainder reaches a
 * read tap.
 */
#include "engine/binary_file.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "base/failure.h"

namespace tarnwick {
namespace {

platform::File FileOrRaise(platform::Opened opened, const void* location) {
  if (opened.error != 0) throw IoFailure(opened.error, location);
  return std::move(opened.file);
}

platform::Access PlatformAccess(BinaryFile::Access access) {
  return access == BinaryFile::Access::Read ? platform::Access::Read : platform::Access::ReadWrite;
}

// A transfer that moved fewer bytes than asked is a failure even when the system saw none: it
// then carries the system's code for a short read or write.
void RaiseUnlessWhole(const platform::Result& moved, size_t asked, int short_error,
                      const void* location) {
  // The count is compared only once the error is known to be 0, so a failed call never reaches the
  // cast.
  if (moved.error != 0) throw IoFailure(moved.error, location);
  if (static_cast<size_t>(moved.value) != asked) throw IoFailure(short_error, location);
}

}  // namespace

BinaryFile BinaryFile::OpenForReading(const std::string& name) {
  return BinaryFile(
      FileOrRaise(platform::OpenExclusive(name, platform::Access::Read), CallerLocation()));
}

BinaryFile BinaryFile::OpenForReadingAndWriting(const std::string& name) {
  return BinaryFile(
      FileOrRaise(platform::OpenExclusive(name, platform::Access::ReadWrite), CallerLocation()));
}

// absent is checked before the error, so a missing name gives none while any other failure still
// raises.
std::optional<BinaryFile> BinaryFile::OpenIfPresent(const std::string& name, Access access) {
  platform::Opened opened = platform::OpenExclusiveIfPresent(name, PlatformAccess(access));
  if (opened.absent) return std::nullopt;
  return BinaryFile(FileOrRaise(std::move(opened), CallerLocation()));
}

BinaryFile BinaryFile::OpenSharedForReading(const std::string& name) {
  return BinaryFile(FileOrRaise(platform::OpenSharedForReading(name), CallerLocation()));
}

std::optional<BinaryFile> BinaryFile::OpenSharedForReadingIfPresent(const std::string& name) {
  platform::Opened opened = platform::OpenSharedForReadingIfPresent(name);
  if (opened.absent) return std::nullopt;
  return BinaryFile(FileOrRaise(std::move(opened), CallerLocation()));
}

BinaryFile BinaryFile::CreateEmpty(const std::string& name) {
  return BinaryFile(FileOrRaise(platform::CreateExclusive(name), CallerLocation()));
}

bool BinaryFile::IsSameFileAs(const BinaryFile& other) const {
  const platform::FileIdentity identity = Identity();
  // IsKnown is required on this side, so two files the system cannot identify never compare equal,
  // even if their unknown identities do.
  return identity.IsKnown() && identity == other.Identity();
}

int64_t BinaryFile::Size() const { return platform::SizeOf(file_); }

int64_t BinaryFile::CurrentSize() const {
  const platform::Result size = platform::CurrentSizeOf(file_);
  if (size.error != 0) throw IoFailure(size.error, CallerLocation());
  return size.value;
}

void BinaryFile::Read(char* buffer, size_t n) {
  RaiseUnlessWhole(platform::ReadAt(file_, position_, buffer, n), n, platform::ShortReadError(),
                   CallerLocation());
  // The tap sees the bytes only after the whole read succeeded, at the position they came from,
  // before it advances.
  if (tap_ != nullptr) tap_->Took(position_, {buffer, n});
  position_ += static_cast<int64_t>(n);
}

void BinaryFile::Write(const char* bytes, size_t n) {
  RaiseUnlessWhole(platform::WriteAt(file_, position_, bytes, n), n, platform::ShortWriteError(),
                   CallerLocation());
  // On failure nothing advances, so the position still names where the failed write began.
  position_ += static_cast<int64_t>(n);
}

void BinaryFile::Sync() {
  if (const int error = platform::SyncData(file_); error != 0) {
    throw IoFailure(error, CallerLocation());
  }
}

void BinaryFile::Close() { platform::Close(file_); }

int64_t BinaryFile::CopyInKernelWhileItCan(BinaryFile& source, BinaryFile& destination, int64_t n) {
  int64_t done = 0;
  while (done < n) {
    // n = 150000 goes in steps of 61440, 61440 and 27120.
    const size_t step = static_cast<size_t>(std::min<int64_t>(n - done, CopyChunkSize));
    const platform::KernelCopy copied = platform::CopyInKernel(
        source.file_, source.position_, destination.file_, destination.position_, step);
    // Progress is counted before any check, so bytes copied in a step that then fails stay counted
    // in both positions.
    done += copied.copied;
    source.position_ += copied.copied;
    destination.position_ += copied.copied;
    // unsupported ends the system copy without raising; CopyBytes moves the rest through its
    // buffer.
    if (copied.unsupported) break;
    if (copied.error != 0) throw IoFailure(copied.error, CallerLocation());
    if (copied.copied != static_cast<int64_t>(step)) {
      throw IoFailure(platform::ShortReadError(), CallerLocation());
    }
  }
  return done;
}

void CopyBytes(BinaryFile& source, BinaryFile& destination, int64_t n) {
  const int64_t done = platform::CanCopyInKernel(source.file_, destination.file_)
                           ? BinaryFile::CopyInKernelWhileItCan(source, destination, n)
                           : 0;
  // Also returns for n = 0, so no zero-length buffer is made.
  if (done == n) return;
  // The buffer is sized for what the system copy left, capped at CopyChunkSize: 100 bytes left
  // allocate 100, not 61440; no step exceeds it, since remaining only shrinks.
  const size_t buffer_size = static_cast<size_t>(std::min<int64_t>(n - done, CopyChunkSize));
  const std::unique_ptr<char[]> buffer(new char[buffer_size]);
  for (int64_t remaining = n - done; remaining > 0;) {
    const size_t step = static_cast<size_t>(std::min<int64_t>(remaining, CopyChunkSize));
    source.Read(buffer.get(), step);
    destination.Write(buffer.get(), step);
    remaining -= static_cast<int64_t>(step);
  }
}

}  // namespace tarnwick
