/*
 * Checks the names a new patch set will take and works out, before anything is written, which
 * entries already there it may replace. Each of the five names is first refused if it is "." or
 * ".." within the list's folder. The checksum file and the two lists, then the two folders, are
 * then classified without following links. Every refusal raises about the name at fault, and the
 * names that pass are gathered in that order in the OldSet.
 */
#include "companions/make/old_set.h"

#include <optional>

#include "companions/common/messages.h"
#include "engine/binary_file.h"
#include "platform/platform.h"

namespace tarnwick::companions {
namespace {

constexpr const char* kUseForce = "already exists (--force replaces it)";

platform::EntryKind KindOf(const std::string& name) {
  // LookUpNameItself describes the name and not a link's target, so a link reports as Link here.
  const platform::NameItself itself = platform::LookUpNameItself(name);
  if (itself.error != 0) RaiseAbout(name, "cannot look at it: " + SystemMessage(itself.error));
  return itself.kind;
}

// "." and ".." name folders that are already there and hold other things.
void RequireOwnName(const PatchSetNames& names, const std::string& name) {
  const std::string own = NameInListFolder(names, name);
  // Only the part after the list's folder counts, so a name that is "." under list folder "d/" is
  // caught although its full name is "d/.".
  if (own == "." || own == "..") {
    RaiseAbout(names.list, "the set would take the name " + Quoted(name) +
                               ", which is a folder of its own; choose another list name");
  }
}

// A link is never followed: what it points to is not the set's. A dangling one stands for
// nothing and goes as a link.
void PlanLink(const std::string& name, bool force) {
  // LookUpName follows the link, unlike KindOf, so anything but Absent means it points at
  // something present.
  if (platform::LookUpName(name) != platform::NameKind::Absent) {
    RaiseAbout(name, "is a symbolic link; tarnwick-make replaces neither it nor what it points to");
  }
  if (!force) RaiseAbout(name, "is a dangling symbolic link (--force removes it)");
}

// A file that this process already holds (an input under another name) or that another program
// holds cannot be opened for exclusive use.
void RequireUnheld(const std::string& file) {
  AboutFile(file, "cannot be replaced: it is in use, or cannot be opened", [&] {
    // The open is only a probe and the file is closed again at once; an open that fails is
    // reported about `file` with the message above.
    if (std::optional<BinaryFile> held =
            BinaryFile::OpenIfPresent(file, BinaryFile::Access::Read)) {
      held->Close();
    }
  });
}

// Whether the list name holds something to replace.
bool PlanList(const std::string& list, bool force) {
  switch (KindOf(list)) {
    case platform::EntryKind::Absent:
      return false;
    case platform::EntryKind::Link:
      PlanLink(list, force);
      return true;
    case platform::EntryKind::Folder:
      RaiseAbout(list, "is a folder; the list cannot take its place");
    case platform::EntryKind::Other:
      RaiseAbout(list, "is not a file; the list cannot take its place");
    case platform::EntryKind::File:
      break;
  }
  // Only a plain file reaches here, and it is replaced only under force and only if it can be
  // opened.
  if (!force) RaiseAbout(list, kUseForce);
  RequireUnheld(list);
  return true;
}

bool PlanFolder(const std::string& folder, bool force) {
  switch (KindOf(folder)) {
    case platform::EntryKind::Absent:
      return false;
    case platform::EntryKind::Link:
      PlanLink(folder, force);
      return true;
    case platform::EntryKind::File:
    case platform::EntryKind::Other:
      RaiseAbout(folder, "is a file; the folder of data files cannot take its place");
    case platform::EntryKind::Folder:
      break;
  }
  if (!force) RaiseAbout(folder, kUseForce);
  int error = 0;
  const std::vector<std::string> entries = platform::FolderEntries(folder, error);
  if (error != 0) RaiseAbout(folder, "cannot list it: " + SystemMessage(error));
  // Every entry is named and classified before any is opened, so a folder with a foreign entry is
  // refused before its data files are touched.
  for (const std::string& entry : entries) {
    const std::string file = folder + "/" + entry;
    // A link or a subfolder named like a data file is refused too, since KindOf does not follow
    // links.
    if (!IsDataFileName(entry) || KindOf(file) != platform::EntryKind::File) {
      RaiseAbout(folder, "holds " + Quoted(entry) +
                             ", which tarnwick-make did not write; not replacing the folder");
    }
  }
  for (const std::string& entry : entries) RequireUnheld(folder + "/" + entry);
  return true;
}

}  // namespace

std::string NameInListFolder(const PatchSetNames& names, const std::string& name) {
  // Cuts the list folder's length off the front, so the name must start with it: list folder "d/"
  // and "d/fix.undo" give "fix.undo", and an empty list folder leaves the name whole.
  return name.substr(names.list_folder.size());
}

OldSet PlanReplacement(const PatchSetNames& names, bool force) {
  for (const std::string* name : {&names.list, &names.undo_list, &names.data_folder,
                                  &names.undo_folder, &names.checksum_file}) {
    RequireOwnName(names, *name);
  }
  OldSet old;
  for (const std::string* list : {&names.checksum_file, &names.list, &names.undo_list}) {
    if (PlanList(*list, force)) old.names.push_back(*list);
  }
  for (const std::string* folder : {&names.data_folder, &names.undo_folder}) {
    if (PlanFolder(*folder, force)) old.names.push_back(*folder);
  }
  return old;
}

}  // namespace tarnwick::companions
