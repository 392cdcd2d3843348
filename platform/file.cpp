#include <utility>

#include "platform/file_access.h"

// What both systems' files share: a File moves its handle along, and the one it leaves behind
// holds nothing.
namespace tarnwick::platform {

File::File(File&& other) noexcept
    : handle_(std::exchange(other.handle_, 0)),
      open_(std::exchange(other.open_, false)),
      regular_(other.regular_),
      syncable_(other.syncable_),
      size_(other.size_),
      identity_(other.identity_) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close(*this);
    handle_ = std::exchange(other.handle_, 0);
    open_ = std::exchange(other.open_, false);
    regular_ = other.regular_;
    syncable_ = other.syncable_;
    size_ = other.size_;
    identity_ = other.identity_;
  }
  return *this;
}

File::~File() { Close(*this); }

int64_t SizeOf(const File& file) { return FileAccess::Size(file); }

}  // namespace tarnwick::platform
