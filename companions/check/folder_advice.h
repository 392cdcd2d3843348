#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tarnwick::companions {

// Where the data files that a run would miss are: a run looks names up from the current folder,
// so a list run from another folder than its own misses the data files beside it. Counts the
// entries whose data file a run would look for, and which of the missing ones are present from
// the list's folder.
class FolderAdvice {
 public:
  explicit FolderAdvice(const std::string& list);

  // An entry whose data file a run looks for, and whether it would find it.
  void Note(const std::string& data_file_name, bool missing);

  // When most data files are missing here and most of those are present from the list's folder:
  // the line that says so and names the folder to run from.
  std::optional<std::string> Advice() const;

 private:
  std::string list_folder_;  // with its closing separator; empty for the current folder
  int64_t looked_for_ = 0;
  int64_t missing_ = 0;
  int64_t beside_the_list_ = 0;
};

}  // namespace tarnwick::companions
