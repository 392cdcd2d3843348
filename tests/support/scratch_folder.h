#pragma once

#include <filesystem>
#include <string>

namespace tarnwick::test_support {

// A folder of its own for one case (or one process), made fresh under the system's temporary
// folder or under `root`, and removed with everything in it, read-only files and folders
// included, when destroyed. Uses nothing but the standard library, so that every system's tests
// can share it.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& stem = "tarnwick", std::filesystem::path root = {});
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The full name of NAME in the folder.
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

  // Writes a file (folders on the way are made) and returns its full name.
  std::string Write(const std::string& name, const std::string& bytes) const;
  // The file's bytes; empty when it cannot be read.
  std::string Read(const std::string& name) const;
  // Whether the name designates anything, a dangling symbolic link included.
  bool Exists(const std::string& name) const;
  // Opens the folder and every folder below it to every user (for unprivileged runs).
  void OpenToEveryone() const;

 private:
  std::filesystem::path path_;
};

// A scratch folder for the whole process, made at the first call and removed at the process's
// exit: on a memory file system where the machine has one, for the thousands of runs a second
// that a fuzz target writes there.
const ScratchFolder& ProcessScratchFolder();

// The bytes of a file; empty when it cannot be read.
std::string ReadWholeFile(const std::filesystem::path& name);

}  // namespace tarnwick::test_support
