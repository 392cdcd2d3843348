/*
 * Makes folders of their own for tests, fills them and removes them, through std::filesystem
 * alone. The constructor picks a new randomly named folder under a root, which defaults to the
 * system temporary folder. Write, Read and Exists then work on names joined to that folder. The
 * destructor adds permissions before removing the tree, so that read-only entries do not stop the
 * removal. ProcessScratchFolder keeps one static folder for the whole process.
 */
#include "tests/support/scratch_folder.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace tarnwick::test_support {
namespace fs = std::filesystem;
namespace {

// A name that no other process or case is using: creating the folder is the test, since it
// fails for a name that exists.
fs::path MakeFreshFolder(const std::string& stem, const fs::path& root) {
  // One generator, seeded once, serves every call, so folder names differ within a process and
  // between processes.
  static std::mt19937_64 numbers(std::random_device{}());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::ostringstream name;
    name << stem << '-' << std::hex << numbers();
    const fs::path candidate = root / name.str();
    // create_directory returns false for a name that already exists, so a clash just tries the
    // next number; after 100 clashes the constructor throws.
    if (fs::create_directory(candidate)) return candidate;
  }
  throw std::runtime_error("no fresh scratch folder under " + root.string());
}

}  // namespace

ScratchFolder::ScratchFolder(const std::string& stem, fs::path root)
    : path_(MakeFreshFolder(stem, root.empty() ? fs::temp_directory_path() : root)) {}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  // Leave nothing behind, read-only files and folders included.
  fs::permissions(path_, fs::perms::all, fs::perm_options::add, ignored);
  // Errors go into `ignored` so the destructor never throws; symbolic links are skipped so that
  // targets outside the folder keep their permissions.
  for (auto it = fs::recursive_directory_iterator(path_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    if (!it->is_symlink(ignored))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(path_, ignored);
}

std::string ScratchFolder::Write(const std::string& name, const std::string& bytes) const {
  const fs::path full = path_ / name;
  fs::create_directories(full.parent_path());
  std::ofstream(full, std::ios::binary | std::ios::trunc) << bytes;
  return full.string();
}

std::string ScratchFolder::Read(const std::string& name) const {
  return ReadWholeFile(path_ / name);
}

bool ScratchFolder::Exists(const std::string& name) const {
  std::error_code ignored;
  // symlink_status does not follow links, so a dangling link still counts as present.
  return fs::symlink_status(path_ / name, ignored).type() != fs::file_type::not_found;
}

void ScratchFolder::OpenToEveryone() const {
  // Unlike the destructor, these calls throw on failure.
  fs::permissions(path_, fs::perms::all, fs::perm_options::add);
  for (const auto& entry : fs::recursive_directory_iterator(path_)) {
    if (entry.is_directory()) fs::permissions(entry.path(), fs::perms::all, fs::perm_options::add);
  }
}

const ScratchFolder& ProcessScratchFolder() {
  static const ScratchFolder folder("tarnwick-fuzz", [] {
    std::error_code error;
    // An empty path makes the constructor fall back to the temporary folder.
    return fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm") : fs::path();
  }());
  return folder;
}

std::string ReadWholeFile(const fs::path& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream bytes;
  // A file that cannot be opened yields no bytes here, so the result is empty.
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace tarnwick::test_support
