#pragma once

// Standard output and descriptors, for test programs that run the patch run in their own process
// (the fuzz targets). No system header here, so that those programs include none either.

#include <cstddef>
#include <string>

namespace tarnwick::platform_testing {

// Sends this process's standard output to the named file (made anew) for its lifetime, and puts
// the previous standard output back after. Aborts when it cannot.
class StandardOutputToFile {
 public:
  explicit StandardOutputToFile(const std::string& name);
  ~StandardOutputToFile();
  StandardOutputToFile(const StandardOutputToFile&) = delete;
  StandardOutputToFile& operator=(const StandardOutputToFile&) = delete;

 private:
  int saved_;
};

// Notes the lowest free descriptor number when made. Whatever opens a descriptor and does not
// close it takes that number, so a later look finds it taken.
class DescriptorLeakCheck {
 public:
  DescriptorLeakCheck();
  // Whether something left a descriptor open since the check was made.
  bool SomethingLeftOpen() const;

 private:
  int lowest_free_;
};

// Watches, through the POSIX call table, the reads that the platform layer makes of the file
// opened under one name, for its lifetime; puts the table back after. Only one at a time.
class ReadWatch {
 public:
  // MOST_BYTES_PER_READ, when not 0, makes every read of the file move at most that many bytes.
  ReadWatch(const std::string& name, size_t most_bytes_per_read);
  ~ReadWatch();
  ReadWatch(const ReadWatch&) = delete;
  ReadWatch& operator=(const ReadWatch&) = delete;

  // The first broken rule of a line reader's reads: no read asks for more than 128 bytes, and none
  // follows one that met the end of the file or brought a Ctrl-Z. nullptr while none is broken.
  const char* Broken() const;
};

}  // namespace tarnwick::platform_testing
