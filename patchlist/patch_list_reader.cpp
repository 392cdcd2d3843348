/*
 * Reads the list through a 128-byte buffer in which begin_ and end_ bound the bytes not yet
 * consumed; FillIfEmpty refills it only once they meet and shows the tap each new chunk with its
 * offset in the file. NextLine and AtEnd set end_met_ at the end of the file or at a Ctrl-Z, after
 * which NextLine answers empty text without reading. The Ctrl-Z is left unconsumed at begin_, and
 * CountBytesAfterCtrlZ counts from it. Each public operation ends with CheckIo, raising any stored
 * failure code.
 */
#include "patchlist/patch_list_reader.h"

#include <utility>

#include "base/failure.h"
#include "platform/platform.h"

namespace tarnwick {
namespace {

constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';
constexpr char kCtrlZ = 26;

bool EndsOrInterruptsText(char byte) {
  return byte == kLineFeed || byte == kCarriageReturn || byte == kCtrlZ;
}

}  // namespace

void PatchListReader::OpenList(const std::string& name) {
  platform::Opened opened = platform::OpenSharedForReading(name);
  if (opened.error != 0) {
    StorePendingIoCode(opened.error);
  } else {
    file_ = std::move(opened.file);
  }
  CheckIo();
}

PatchListReader::Fill PatchListReader::FillIfEmpty() {
  if (begin_ < end_) return Fill::Bytes;
  const platform::Result read = platform::ReadSome(file_, buffer_, kBufferSize);
  // Zero bytes without an error is the end of the file; begin_ and end_ stay equal.
  if (read.error == 0 && read.value == 0) return Fill::EndOfFile;
  if (read.error != 0) {
    StorePendingIoCode(read.error);
    return Fill::Failed;
  }
  begin_ = 0;
  end_ = static_cast<size_t>(read.value);
  if (tap_ != nullptr) tap_->Took(taken_, {buffer_, end_});
  taken_ += read.value;
  return Fill::Bytes;
}

// NextLine calls this only with an ordinary byte at begin_, so at least one byte is taken each
// time and its loop moves on.
void PatchListReader::AppendOrdinaryBytes(std::string& text) {
  size_t stop = begin_;
  while (stop < end_ && !EndsOrInterruptsText(buffer_[stop])) ++stop;
  text.append(buffer_ + begin_, stop - begin_);
  begin_ = stop;
}

std::string PatchListReader::NextLine() {
  std::string text;
  while (!end_met_) {
    Fill fill = FillIfEmpty();
    if (fill == Fill::Failed) break;
    if (fill == Fill::EndOfFile) {
      end_met_ = true;
      break;
    }
    const char byte = buffer_[begin_];
    if (byte == kLineFeed) {
      ++begin_;
      break;
    }
    if (byte == kCtrlZ) {
      end_met_ = true;
      ended_at_ctrl_z_ = true;
      break;
    }
    if (byte != kCarriageReturn) {
      AppendOrdinaryBytes(text);
      continue;
    }
    // A CR ends the line only when a LF follows, which may lie beyond this buffer.
    ++begin_;
    fill = FillIfEmpty();
    if (fill == Fill::Failed) break;
    if (fill == Fill::EndOfFile) {
      end_met_ = true;
      break;
    }
    // Otherwise the CR is dropped and the next byte is handled afresh: a, CR, b, LF gives the line
    // ab.
    if (buffer_[begin_] == kLineFeed) {
      ++begin_;
      break;
    }
  }
  CheckIo();
  return text;
}

bool PatchListReader::AtEnd() {
  if (!end_met_) {
    const Fill fill = FillIfEmpty();
    if (fill == Fill::EndOfFile || (fill == Fill::Bytes && buffer_[begin_] == kCtrlZ)) {
      end_met_ = true;
      ended_at_ctrl_z_ = fill == Fill::Bytes;
    }
  }
  CheckIo();
  return end_met_;
}

int64_t PatchListReader::CountBytesAfterCtrlZ() {
  if (!ended_at_ctrl_z_) return 0;
  // The Ctrl-Z is the buffer's next byte: the data ended there and nothing consumed it.
  int64_t count = static_cast<int64_t>(end_ - begin_) - 1;
  begin_ = end_;
  while (FillIfEmpty() == Fill::Bytes) {
    count += static_cast<int64_t>(end_ - begin_);
    begin_ = end_;
  }
  CheckIo();
  return count;
}

void PatchListReader::CloseList() {
  const int error = platform::Close(file_);
  if (error != 0) StorePendingIoCode(error);
  CheckIo();
}

}  // namespace tarnwick
