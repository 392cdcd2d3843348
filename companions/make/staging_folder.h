#pragma once

#include <optional>
#include <string>

#include "companions/common/patch_set_names.h"
#include "companions/make/old_set.h"
#include "engine/binary_file.h"

namespace tarnwick::companions {

// The working folder of one make, beside the list, where the new set is written and checked
// before it takes its place: for the list out/fix.txt, out/.fix.txt.tarnwick-make, holding
//
//   lock   held for exclusive use while the make runs, so that another make can tell a folder in
//          use from one that a killed make left behind
//   new/   the new set under its own names (new/fix.txt, new/fix/0001.bin, ...)
//   old/   the old set, moved aside by Publish and removed with the folder
//
// Until Publish no name outside the folder changes; the destructor removes the folder and all in
// it, and a later make of the same list removes one left behind by a make that could not (killed,
// or the machine stopped).
class StagingFolder {
 public:
  // Removes a folder that a stopped make left, then creates the folder, its lock and new/. Raises
  // a NamedFailure where a folder of the name is in use by another make, or cannot be made.
  explicit StagingFolder(const PatchSetNames& names);
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;
  ~StagingFolder();

  // The names of the set inside new/: where the writer writes and the check reads.
  const PatchSetNames& NewSet() const { return new_set_; }

  // Removes what new/ holds and makes it again, empty.
  void ClearNewSet();

  // Stores the new set on the device, then moves it into place: the old set aside into old/
  // (lists first, so that no list names missing data), the new folders, then the undo list, and
  // the list, and its checksum file last, so that a list under the final name always comes with
  // its whole set. A move that fails moves back what was moved, leaving the old set whole, and
  // raises a NamedFailure.
  // Once the list is in place the folder is removed, the old set with it; what cannot be removed
  // then is said on standard error and left for the next make, since the set is in place.
  void Publish(const PatchSetNames& names, const OldSet& old, bool with_undo);

  const std::string& Path() const { return path_; }

 private:
  void RemoveAll();

  std::string path_;
  PatchSetNames new_set_;
  std::optional<BinaryFile> lock_;
  bool created_ = false;
};

// Removes the folder and everything below it, never through a symbolic link: a link is removed as
// a link. 0 or the first error met; goes on past errors.
int RemoveTree(const std::string& folder);

}  // namespace tarnwick::companions
