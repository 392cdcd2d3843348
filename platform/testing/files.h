#pragma once

// What the end-to-end tests need of the system's files beyond the standard library: FIFOs and
// their writers, the storage a file takes, a watch on a folder, and the layout of the program
// file. No system header here, so that the tests that use it include none either.

#include <cstdint>
#include <string>

namespace tarnwick::platform_testing {

// Makes a FIFO under NAME; throws when it cannot.
void MakeFifo(const std::string& name);

// A child process that writes a FIFO as `make-list > FIFO` would: it has the first bytes queued
// before any reader comes, sends the rest once a reader has the FIFO open, and then closes its
// end. A reader that opens it thus meets a writer and must read on until that writer closes.
class FifoWriter {
 public:
  FifoWriter(const std::string& fifo, const std::string& first, const std::string& rest);
  ~FifoWriter();
  FifoWriter(const FifoWriter&) = delete;
  FifoWriter& operator=(const FifoWriter&) = delete;

  // Whether the writer sent everything and closed; waits for it.
  bool Finished();

 private:
  int process_;
};

struct FileSpace {
  int64_t size;
  int64_t allocated;  // bytes of storage the file takes
};

// The length of the file and the storage it takes (less than its length when it is sparse).
FileSpace SpaceOf(const std::string& name);

// Watches a folder for any open, read or change of the files in it, from its making on.
class FolderWatch {
 public:
  explicit FolderWatch(const std::string& folder);
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // Whether the system lets the folder be watched here.
  bool Works() const { return watch_ >= 0; }
  // Whether anything happened to the named file since the last call.
  bool Touched(const std::string& name);

 private:
  int watch_;
};

// Whether the offset, counted from the start of the program's loaded image, falls in a segment
// of the program file that is loaded executable: a point in the program's own code. Throws when
// the file is no 64-bit ELF file or its program headers cannot be read.
bool IsInExecutableCode(const std::string& program, uint64_t offset);

}  // namespace tarnwick::platform_testing
