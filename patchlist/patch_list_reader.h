#pragma once

#include <cstdint>
#include <string>

#include "base/read_tap.h"
#include "platform/platform.h"

namespace tarnwick {

// Reads the patch list line by line, front to back, never more than 128 bytes a read and never
// past a Ctrl-Z. A line ends at LF or CR LF; a CR followed by anything else is dropped; the data
// ends at the end of the file or at the first Ctrl-Z. Each operation stores a failure's code and
// ends with CheckIo, so a failed one raises IoFailure.
class PatchListReader {
 public:
  PatchListReader() = default;
  PatchListReader(const PatchListReader&) = delete;
  PatchListReader& operator=(const PatchListReader&) = delete;
  ~PatchListReader() = default;

  // Opens the existing list for reading, shared with other readers only.
  void OpenList(const std::string& name);

  // The next line's text, its line end passed over; empty text once the data has ended.
  std::string NextLine();

  // Whether no line remains; consumes nothing.
  bool AtEnd();

  void CloseList();

  // Shows the tap (none: nullptr) every byte read from the list from now on, the bytes after a
  // Ctrl-Z that CountBytesAfterCtrlZ reads included; set before OpenList, it sees the whole file
  // or pipe as far as the reads go. The tap must outlive the reads.
  void TapReads(ReadTap* tap) { tap_ = tap; }

  // Which file the open list is, whatever name opened it.
  platform::FileIdentity Identity() const { return platform::IdentityOf(file_); }

  // Whether the data ended at a Ctrl-Z rather than at the end of the file; false until it ended.
  bool EndedAtCtrlZ() const { return ended_at_ctrl_z_; }

  // After a Ctrl-Z ended the data: reads on to the end of the file, or of the pipe, and counts the
  // bytes after the Ctrl-Z, which the lines never show. For programs that tell what a run would
  // do; a run never reads them.
  int64_t CountBytesAfterCtrlZ();

 private:
  enum class Fill { Bytes, EndOfFile, Failed };
  static constexpr size_t kBufferSize = 128;

  Fill FillIfEmpty();
  void AppendOrdinaryBytes(std::string& text);

  platform::File file_;
  ReadTap* tap_ = nullptr;
  int64_t taken_ = 0;  // bytes read from the list so far
  bool end_met_ = false;
  bool ended_at_ctrl_z_ = false;
  size_t begin_ = 0;
  size_t end_ = 0;
  char buffer_[kBufferSize];
};

}  // namespace tarnwick
