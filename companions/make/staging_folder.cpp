/*
 * Builds a new set in a working folder beside the list and swaps it in by renames. StagingFolder
 * first removes a working folder that a stopped make left. It then creates a fresh one holding a
 * lock file and a "new" folder, and removes it when destroyed while it still owns it. Publish
 * stores the new set on the device and moves the old set's names into "old". It then moves the new
 * names into place, and where a move fails it undoes the earlier ones in reverse.
 */
#include "companions/make/staging_folder.h"

#include <vector>

#include "companions/common/messages.h"
#include "platform/platform.h"

namespace tarnwick::companions {
namespace {

void CreateFolderOrRaise(const std::string& folder, std::string_view what) {
  if (const int error = platform::CreateFolder(folder); error != 0) {
    RaiseAbout(folder, "cannot create " + std::string(what) + ": " + SystemMessage(error));
  }
}

// A folder of the working folder's name that no make holds was left by one that was stopped
// before it could remove it: a kill, a crash, the machine switched off.
void RemoveLeftOver(const std::string& path) {
  const platform::NameItself itself = platform::LookUpNameItself(path);
  if (itself.error != 0) RaiseAbout(path, "cannot look at it: " + SystemMessage(itself.error));
  if (itself.kind == platform::EntryKind::Absent) return;
  if (itself.kind != platform::EntryKind::Folder) {
    RaiseAbout(path, "stands where tarnwick-make makes its working folder; move it away");
  }
  const std::string lock = path + "/lock";
  // The lock is opened read-write only as a probe; an open that fails refuses the make rather than
  // removing a folder another make may be using.
  AboutFile(lock, "another tarnwick-make is making this set, or its folder cannot be used", [&] {
    if (std::optional<BinaryFile> held =
            BinaryFile::OpenIfPresent(lock, BinaryFile::Access::ReadWrite)) {
      held->Close();
    }
  });
  if (const int error = RemoveTree(path); error != 0) {
    RaiseAbout(path, "cannot remove what a stopped tarnwick-make left: " + SystemMessage(error));
  }
  WriteErrorLine("tarnwick-make", path + ": removed; a tarnwick-make that was stopped left it");
}

// A move of one name, and the way back.
struct Move {
  std::string from;
  std::string to;
  bool aside;  // the old set's, moved out of the way
};

// Moves back, last first, what the moves before `failed` moved. Whether all went back.
bool MoveBack(const std::vector<Move>& moves, size_t failed) {
  bool all = true;
  // Counts down from failed - 1 to 0, and the rename comes before && all, so every move back is
  // tried even after one fails.
  for (size_t i = failed; i-- > 0;) {
    all = platform::RenameWithoutReplacing(moves[i].to, moves[i].from) == 0 && all;
  }
  return all;
}

}  // namespace

int RemoveTree(const std::string& folder) {
  const platform::NameItself itself = platform::LookUpNameItself(folder);
  // LookUpNameItself does not follow links, so a link inside the tree is removed as a link and its
  // target is left alone.
  if (itself.error != 0) return itself.error;
  switch (itself.kind) {
    case platform::EntryKind::Absent:
      return 0;
    case platform::EntryKind::Folder:
      break;
    default:
      return platform::RemoveFile(folder);
  }
  int error = 0;
  const std::vector<std::string> entries = platform::FolderEntries(folder, error);
  for (const std::string& entry : entries) {
    const int entry_error = RemoveTree(folder + "/" + entry);
    // Removal goes on past a failed entry; the first error is kept and reported ahead of the
    // folder's own.
    if (error == 0) error = entry_error;
  }
  const int folder_error = platform::RemoveEmptyFolder(folder);
  return error != 0 ? error : folder_error;
}

StagingFolder::StagingFolder(const PatchSetNames& names)
    : path_(names.list_folder + "." + NameInListFolder(names, names.list) + ".tarnwick-make"),
      new_set_(NamesForList(path_ + "/new/" + NameInListFolder(names, names.list),
                            platform::FolderSeparators())) {
  RemoveLeftOver(path_);
  CreateFolderOrRaise(path_, "tarnwick-make's working folder");
  // Set as soon as the folder exists, so that the destructor removes it from here on.
  created_ = true;
  try {
    const std::string lock = path_ + "/lock";
    lock_.emplace(
        AboutFile(lock, "cannot create it", [&] { return BinaryFile::CreateEmpty(lock); }));
    CreateFolderOrRaise(path_ + "/new", "the folder");
  } catch (...) {
    // A constructor that throws runs no destructor, so the folder is removed here before the
    // failure goes on.
    RemoveAll();
    throw;
  }
}

StagingFolder::~StagingFolder() {
  if (created_) RemoveAll();
}

// Best effort: the failure that brought the removal about is the one to report.
void StagingFolder::RemoveAll() {
  lock_.reset();  // Windows removes no file that is open
  RemoveTree(path_);
  created_ = false;
}

void StagingFolder::ClearNewSet() {
  const std::string folder = path_ + "/new";
  if (const int error = RemoveTree(folder); error != 0) {
    RaiseAbout(folder, "cannot remove it: " + SystemMessage(error));
  }
  CreateFolderOrRaise(folder, "the folder");
}

void StagingFolder::Publish(const PatchSetNames& names, const OldSet& old, bool with_undo) {
  // The new set's contents reach the device before any rename makes them visible.
  if (const int error = platform::SyncFolderTree(path_ + "/new"); error != 0) {
    RaiseAbout(path_, "cannot store the new set on the device: " + SystemMessage(error));
  }
  std::vector<Move> moves;
  if (!old.names.empty()) CreateFolderOrRaise(path_ + "/old", "the folder");
  for (const std::string& name : old.names) {
    // Each old name is kept under its name in the list folder: "d/fix.txt" goes to the working
    // folder's "old/fix.txt".
    moves.push_back({name, path_ + "/old/" + NameInListFolder(names, name), true});
  }
  moves.push_back({new_set_.data_folder, names.data_folder, false});
  if (with_undo) {
    moves.push_back({new_set_.undo_folder, names.undo_folder, false});
    moves.push_back({new_set_.undo_list, names.undo_list, false});
  }
  // The list and the checksum file move last, so the list appears only once the data folders it
  // names are in place.
  moves.push_back({new_set_.list, names.list, false});
  moves.push_back({new_set_.checksum_file, names.checksum_file, false});

  for (size_t i = 0; i < moves.size(); ++i) {
    const int error = platform::RenameWithoutReplacing(moves[i].from, moves[i].to);
    if (error == 0) continue;
    const std::string why = SystemMessage(error);
    if (!MoveBack(moves, i)) {
      // What could not go back is all that is left of the old set: the folder stays.
      created_ = false;
      lock_.reset();
      RaiseAbout(moves[i].aside ? moves[i].from : moves[i].to,
                 "cannot move it: " + why +
                     "; the old set could not all be moved back, what is "
                     "left of it is in " +
                     path_ + "/old");
    }
    if (moves[i].aside) RaiseAbout(moves[i].from, "cannot move the old set aside: " + why);
    RaiseAbout(moves[i].to, "cannot move the new set into place: " + why);
  }

  const std::string list_folder = names.list_folder.empty() ? "." : names.list_folder;
  if (const int error = platform::SyncFolder(list_folder); error != 0) {
    WriteErrorLine("tarnwick-make", list_folder +
                                        ": the set is in place, but the folder could "
                                        "not be stored on the device: " +
                                        SystemMessage(error));
  }
  lock_.reset();
  // The working folder is removed here directly; a failure only warns, since the set is already in
  // place.
  created_ = false;
  if (const int error = RemoveTree(path_); error != 0) {
    WriteErrorLine("tarnwick-make", path_ +
                                        ": the set is in place, but its working folder could "
                                        "not be removed (the next make of the list removes it): " +
                                        SystemMessage(error));
  }
}

}  // namespace tarnwick::companions
