#pragma once

#include <cstdint>

#include "platform/platform.h"

// The platform files' own door to a File's handle and the facts measured at its open. Included by
// the platform's implementation files only.
namespace tarnwick::platform {

struct FileOpenFacts {
  bool regular = false;
  bool syncable = false;
  int64_t size = 0;
  FileIdentity identity;
};

struct FileAccess {
  static File Adopt(uintptr_t handle, const FileOpenFacts& facts) {
    File file;
    file.handle_ = handle;
    file.open_ = true;
    file.regular_ = facts.regular;
    file.syncable_ = facts.syncable;
    file.size_ = facts.size;
    file.identity_ = facts.identity;
    return file;
  }
  static uintptr_t Handle(const File& file) { return file.handle_; }
  static bool IsRegular(const File& file) { return file.regular_; }
  static bool IsSyncable(const File& file) { return file.syncable_; }
  static int64_t Size(const File& file) { return file.size_; }
  static const FileIdentity& Identity(const File& file) { return file.identity_; }
  // Takes the handle away from the file, which then holds nothing.
  static uintptr_t Release(File& file) {
    file.open_ = false;
    return file.handle_;
  }
};

}  // namespace tarnwick::platform
