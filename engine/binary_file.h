#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "base/read_tap.h"
#include "platform/platform.h"

namespace tarnwick {

// Copies move at most this many bytes a step, whatever the file sizes.
constexpr size_t CopyChunkSize = 61440;

// An open file held for exclusive use (platform.h says what each system's hold keeps out). Its
// position is the program's own, a signed 64-bit count from the start; the system sees it only
// when bytes move. Every failure raises IoFailure.
class BinaryFile {
 public:
  enum class Access { Read, ReadWrite };

  static BinaryFile OpenForReading(const std::string& name);
  static BinaryFile OpenForReadingAndWriting(const std::string& name);
  // The file of that name if FileIsPresent would answer yes for it, opened with the access; none
  // if it would answer no. The answer comes from the open itself, so a directory that takes the
  // name's place in between is never opened as a file.
  static std::optional<BinaryFile> OpenIfPresent(const std::string& name, Access access);
  // For programs that only read: the file held with a shared hold (platform.h), so that readers
  // run side by side while a file that a writer holds is still refused.
  static BinaryFile OpenSharedForReading(const std::string& name);
  static std::optional<BinaryFile> OpenSharedForReadingIfPresent(const std::string& name);
  // Creates a file of that name, which must not exist, with length 0, opened for reading and
  // writing.
  static BinaryFile CreateEmpty(const std::string& name);

  // The length of a regular file or the capacity of a block device; 0 for other kinds. Measured
  // once, at the open: while the file is held, the length cannot change.
  int64_t Size() const;
  int64_t Position() const { return position_; }
  // A regular (disk) file, not a device, pipe or socket.
  bool IsRegularFile() const { return file_.IsRegular(); }
  // Which file it is, whatever name opened it.
  platform::FileIdentity Identity() const { return platform::IdentityOf(file_); }
  // Whether the two are one file, under two names or one; false where the system cannot tell.
  bool IsSameFileAs(const BinaryFile& other) const;
  // The length measured again now: under a shared hold another program may change it.
  int64_t CurrentSize() const;
  // Any non-negative position, beyond the end too: nothing happens to the file until bytes move.
  void SeekFromStart(int64_t position) { position_ = position; }

  // Exactly n bytes at the position, which advances by n; fewer is a failure.
  void Read(char* buffer, size_t n);
  // Shows the tap (none: nullptr) what each Read gives from now on; bytes that CopyBytes moves
  // inside the system are not shown. The tap must outlive the reads.
  void TapReads(ReadTap* tap) { tap_ = tap; }
  void Write(const char* bytes, size_t n);

  // Stores what was written on the device, not only in the system's cache (regular files and
  // block devices; nothing for other kinds).
  void Sync();

  // Ends the hold. Never fails.
  void Close();

  // Moves n bytes (n >= 1) from the source's position to the destination's; both advance by n.
  // Between two regular files the system copies by itself, at most CopyChunkSize bytes a call;
  // otherwise, or where it cannot, the bytes go through one buffer of at most CopyChunkSize
  // bytes. A step that moves fewer bytes than asked fails, and what was written before it stays.
  friend void CopyBytes(BinaryFile& source, BinaryFile& destination, int64_t n);

 private:
  explicit BinaryFile(platform::File file) : file_(std::move(file)) {}

  // Copies in the system, step by step, until done or until the system cannot copy between the
  // two files; both positions advance by what it copied, which it returns.
  static int64_t CopyInKernelWhileItCan(BinaryFile& source, BinaryFile& destination, int64_t n);

  platform::File file_;
  int64_t position_ = 0;
  ReadTap* tap_ = nullptr;
};

}  // namespace tarnwick
