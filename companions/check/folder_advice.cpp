/*
 * Counts, entry by entry, the data files a run would look for and miss. When a strict majority are
 * missing and a strict majority of those exist beside the list, Advice names the list's folder to
 * run from.
 */
#include "companions/check/folder_advice.h"

#include "base/file_presence.h"
#include "companions/common/messages.h"
#include "platform/platform.h"

namespace tarnwick::companions {
namespace {

// A name that does not start from the current folder: "/x", "\x", "C:x".
bool IsRooted(const std::string& name) {
  const std::string_view separators = platform::FolderSeparators();
  if (name.empty()) return false;
  if (separators.find(name[0]) != std::string_view::npos) return true;
  // A drive prefix such as "C:" counts as rooted only where ':' is one of the platform's
  // separators.
  return separators.find(':') != std::string_view::npos && name.size() > 1 && name[1] == ':';
}

}  // namespace

FolderAdvice::FolderAdvice(const std::string& list) {
  // A list name without a separator leaves `list_folder_` empty, so Note never counts a file as
  // beside the list.
  const size_t end = list.find_last_of(platform::FolderSeparators());
  if (end != std::string::npos) list_folder_ = list.substr(0, end + 1);
}

void FolderAdvice::Note(const std::string& data_file_name, bool missing) {
  ++looked_for_;
  if (!missing) return;
  ++missing_;
  if (!list_folder_.empty() && !IsRooted(data_file_name) &&
      FileIsPresent(list_folder_ + data_file_name)) {
    ++beside_the_list_;
  }
}

std::optional<std::string> FolderAdvice::Advice() const {
  // Both halves need a strict majority. For example, 5 missing of 10 gives no advice, since 10 <=
  // 10. With 6 missing and 4 beside the list, 8 > 6 passes.
  if (missing_ * 2 <= looked_for_ || beside_the_list_ * 2 <= missing_) return std::nullopt;
  return "the list's folder " + Quoted(list_folder_) + " holds " +
         std::to_string(beside_the_list_) + " of the " +
         CountOf(missing_, "data file", "data files") + " missing here: run from there (cd " +
         list_folder_ + "), since a run looks names up from the current folder";
}

}  // namespace tarnwick::companions
