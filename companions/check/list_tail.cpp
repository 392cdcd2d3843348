#include "companions/check/list_tail.h"

#include <algorithm>
#include <memory>

#include "platform/platform.h"

namespace tarnwick::companions {
namespace {

constexpr char kCtrlZ = 26;
constexpr size_t kReadSize = 64 * 1024;

// Follows the bytes of a list chunk by chunk up to its first Ctrl-Z. Only a line feed ends a
// line for the reader (CR LF ends with it, a lone CR ends nothing), so lines are counted by them.
class CtrlZSearch {
 public:
  // Whether the chunk holds the Ctrl-Z; once it does, later chunks are not looked at.
  bool Feed(std::string_view chunk) {
    const size_t at = chunk.find(kCtrlZ);
    const std::string_view before = chunk.substr(0, at);
    line_ += std::count(before.begin(), before.end(), '\n');
    if (at == std::string_view::npos) {
      position_ += static_cast<int64_t>(chunk.size());
      return false;
    }
    position_ += static_cast<int64_t>(at);
    return true;
  }

  // The result for a list of `size` bytes whose Ctrl-Z has been found.
  std::optional<ListCutShort> CutShort(int64_t size) const {
    const int64_t after = size - position_ - 1;
    if (after <= 0) return std::nullopt;
    return ListCutShort{line_, after};
  }

 private:
  int64_t line_ = 1;
  int64_t position_ = 0;
};

}  // namespace

std::optional<ListCutShort> FindCtrlZIn(std::string_view list_bytes) {
  CtrlZSearch search;
  if (!search.Feed(list_bytes)) return std::nullopt;
  return search.CutShort(static_cast<int64_t>(list_bytes.size()));
}

std::optional<ListCutShort> FindCtrlZ(const std::string& list) {
  platform::Opened opened = platform::OpenSharedForReading(list);
  if (opened.error != 0) return std::nullopt;
  const int64_t size = platform::SizeOf(opened.file);
  // Only a regular file has a size; a pipe has been read to its end already.
  if (size <= 0) return std::nullopt;
  const std::unique_ptr<char[]> buffer(new char[kReadSize]);
  CtrlZSearch search;
  for (;;) {
    const platform::Result read = platform::ReadSome(opened.file, buffer.get(), kReadSize);
    if (read.error != 0 || read.value <= 0) return std::nullopt;
    if (search.Feed(std::string_view(buffer.get(), static_cast<size_t>(read.value)))) {
      return search.CutShort(size);
    }
  }
}

}  // namespace tarnwick::companions
