#include "companions/common/patch_set_names.h"

#include "companions/common/messages.h"

namespace tarnwick::companions {
namespace {

constexpr std::string_view kDataFileSuffix = ".bin";
constexpr size_t kDataFileDigits = 4;
constexpr std::string_view kChecksumExtension = ".sha256";

// Bytes that would end or break a line of the list: the reader ends a line at LF, drops a lone
// CR, ends the list at Ctrl-Z, and a byte 0 would cut the name short for the system.
bool CanStandInListLine(std::string_view text) {
  return text.find_first_of(std::string_view("\n\r\x1a\0", 4)) == std::string_view::npos;
}

// Ignoring case, which Windows ignores in names: there fix.SHA256 is fix.sha256. A hidden name
// that is only the extension has none.
bool EndsWithChecksumExtension(std::string_view file_part) {
  if (file_part.size() <= kChecksumExtension.size()) return false;
  const std::string_view tail = file_part.substr(file_part.size() - kChecksumExtension.size());
  for (size_t i = 0; i < tail.size(); ++i) {
    const char c = tail[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != kChecksumExtension[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace

PatchSetNames NamesForList(const std::string& list, std::string_view separators) {
  const size_t file_start = list.find_last_of(separators) + 1;  // npos + 1 is 0
  const std::string file_part = list.substr(file_start);
  if (file_part.empty()) RaiseAbout(list, "names a folder, not a list file");
  if (EndsWithChecksumExtension(file_part)) {
    RaiseAbout(list, "a list cannot end in .sha256, the extension of its checksum file");
  }
  // A leading dot starts a hidden name, not an extension.
  const size_t dot = file_part.rfind('.');
  const bool has_extension = dot != std::string::npos && dot > 0;
  const std::string stem = has_extension ? file_part.substr(0, dot) : file_part;
  const std::string extension = has_extension ? file_part.substr(dot) : "";

  PatchSetNames names;
  names.list = list;
  names.list_folder = list.substr(0, file_start);
  names.data_folder_in_list = has_extension ? stem : stem + ".data";
  names.undo_folder_in_list = names.data_folder_in_list + ".undo";
  if (!CanStandInListLine(names.data_folder_in_list)) {
    RaiseAbout(list, "a list line cannot carry this name (it holds a line end, Ctrl-Z or byte 0)");
  }
  names.data_folder = names.list_folder + names.data_folder_in_list;
  names.undo_folder = names.list_folder + names.undo_folder_in_list;
  names.list_in_folder = file_part;
  names.undo_list_in_folder = stem + ".undo" + extension;
  names.undo_list = names.list_folder + names.undo_list_in_folder;
  names.checksum_file = names.list_folder + stem + std::string(kChecksumExtension);
  return names;
}

std::string DataFileName(int64_t entry_number) {
  std::string digits = std::to_string(entry_number);
  if (digits.size() < kDataFileDigits) digits.insert(0, kDataFileDigits - digits.size(), '0');
  return digits + std::string(kDataFileSuffix);
}

bool IsDataFileName(std::string_view name) {
  if (!name.ends_with(kDataFileSuffix)) return false;
  const std::string_view digits = name.substr(0, name.size() - kDataFileSuffix.size());
  if (digits.size() < kDataFileDigits) return false;
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace tarnwick::companions
