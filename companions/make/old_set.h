#pragma once

#include <string>
#include <vector>

#include "companions/common/patch_set_names.h"

namespace tarnwick::companions {

// The names of an old set that stand where a new set goes, as they are now: only those present,
// lists first, then folders, the order in which they are moved aside.
struct OldSet {
  std::vector<std::string> names;
};

// Looks at the set's names (the checksum file, the two lists and the two folders, also under
// --no-undo: an old undo set would not fit the new list) and tells what a new set would replace.
// Changes nothing.
//
// Refused, with or without `force`: a name of the set that is "." or ".." (the list's folder or
// the one above it: d/..txt would make the data folder d/.); a symbolic link that points to
// something (neither the link nor what it points to is replaced); a list name that is not a file,
// a folder name that is not a folder, a folder that holds anything but data files (0001.bin, ...)
// that are files; a file of the old set that is in use (ORIGINAL or MODIFIED among them). Without
// `force` anything present is refused; with it a dangling symbolic link goes as the link it is.
// Raises a NamedFailure about the first name in the way.
OldSet PlanReplacement(const PatchSetNames& names, bool force);

// A name of the set relative to the list's folder: "fix.txt", "fix.undo".
std::string NameInListFolder(const PatchSetNames& names, const std::string& name);

}  // namespace tarnwick::companions
