#include "companions/make/old_set.h"

#include <string>
#include <vector>

#include "base/failure.h"
#include "companions/common/messages.h"
#include "engine/binary_file.h"
#include "platform/platform.h"

namespace tarnwick::companions {
namespace {

constexpr const char* kUseForce = "already exists (--force replaces it)";

// The files and folders of the old set that are to go, in the order of their removal.
struct Removal {
  std::vector<std::string> files;
  std::vector<std::string> folders;
};

void PlanListRemoval(const std::string& list, bool force, Removal& removal) {
  switch (platform::LookUpName(list)) {
    case platform::NameKind::Absent:
      return;
    case platform::NameKind::Directory:
      RaiseAbout(list, "is a folder; the list cannot take its place");
    case platform::NameKind::Other:
      if (!force) RaiseAbout(list, kUseForce);
      removal.files.push_back(list);
  }
}

void PlanFolderRemoval(const std::string& folder, bool force, Removal& removal) {
  switch (platform::LookUpName(folder)) {
    case platform::NameKind::Absent:
      return;
    case platform::NameKind::Other:
      RaiseAbout(folder, "is a file; the folder of data files cannot take its place");
    case platform::NameKind::Directory:
      break;
  }
  if (!force) RaiseAbout(folder, kUseForce);
  int error = 0;
  const std::vector<std::string> entries = platform::FolderEntries(folder, error);
  if (error != 0) RaiseAbout(folder, "cannot list it: " + SystemMessage(error));
  for (const std::string& entry : entries) {
    if (!IsDataFileName(entry)) {
      RaiseAbout(folder, "holds " + Quoted(entry) +
                             ", which tarnwick-make did not write; not replacing the folder");
    }
    removal.files.push_back(folder + "/" + entry);
  }
  removal.folders.push_back(folder);
}

// A file that this process already holds (an input under another name) or that another program
// holds cannot be opened for exclusive use.
void RequireUnheld(const std::string& file) {
  AboutFile(file, "cannot be replaced: it is in use, or cannot be opened", [&] {
    if (std::optional<BinaryFile> held =
            BinaryFile::OpenIfPresent(file, BinaryFile::Access::Read)) {
      held->Close();
    }
  });
}

void Remove(const std::string& name, int error) {
  if (error != 0) RaiseAbout(name, "cannot remove it: " + SystemMessage(error));
}

}  // namespace

void ClearWayForSet(const PatchSetNames& names, bool force) {
  Removal removal;
  PlanListRemoval(names.list, force, removal);
  PlanListRemoval(names.undo_list, force, removal);
  PlanFolderRemoval(names.data_folder, force, removal);
  PlanFolderRemoval(names.undo_folder, force, removal);
  for (const std::string& file : removal.files) RequireUnheld(file);
  for (const std::string& file : removal.files) Remove(file, platform::RemoveFile(file));
  for (const std::string& folder : removal.folders) {
    Remove(folder, platform::RemoveEmptyFolder(folder));
  }
}

}  // namespace tarnwick::companions
