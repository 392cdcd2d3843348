/*
 * Writes a patch set entry by entry. The constructor creates the data folders and the lists with
 * their size line. AddEntry copies a byte range of each source into a numbered data file and
 * appends its offset and name to the matching list, and Finish writes out and closes the lists.
 * List lines pass through ListText, which buffers them and writes them out in steps of about 64
 * KiB.
 */
#include "companions/make/patch_writer.h"

#include "base/failure.h"
#include "companions/common/messages.h"
#include "platform/platform.h"

namespace tarnwick::companions {
namespace {

constexpr size_t kListBufferSize = 64 * 1024;

void CreateFolder(const std::string& folder) {
  if (const int error = platform::CreateFolder(folder); error != 0) {
    RaiseAbout(folder, "cannot create the folder: " + SystemMessage(error));
  }
}

ListText CreateList(const std::string& list, int64_t size) {
  ListText text(AboutFile(list, "cannot create it", [&] { return BinaryFile::CreateEmpty(list); }));
  text.Line(std::to_string(size));
  return text;
}

// Creates the data file and fills it with the range's bytes of the source.
void WriteDataFile(const std::string& name, BinaryFile& source, const std::string& source_name,
                   const ByteRange& range) {
  BinaryFile data =
      AboutFile(name, "cannot create it", [&] { return BinaryFile::CreateEmpty(name); });
  // The source is positioned first, so the copy takes the range from its offset whatever earlier
  // reads of the source left.
  source.SeekFromStart(range.offset);
  AboutFile(name, "cannot copy the bytes of " + source_name + " into it",
            [&] { CopyBytes(source, data, range.length); });
  data.Close();
}

}  // namespace

void ListText::Line(std::string_view text) {
  buffer_.append(text);
  buffer_.append("\r\n");
  // The buffer can pass 64 KiB by one line before it is written out; Close writes whatever
  // remains.
  if (buffer_.size() >= kListBufferSize) WriteOut();
}

void ListText::WriteOut() {
  file_.Write(buffer_.data(), buffer_.size());
  buffer_.clear();
}

void ListText::Close() {
  WriteOut();
  file_.Close();
}

PatchSetWriter::PatchSetWriter(const PatchSetNames& names, int64_t size, bool with_undo)
    : names_(names), with_undo_(with_undo) {
  CreateFolder(names_.data_folder);
  if (with_undo_) CreateFolder(names_.undo_folder);
  list_.emplace(CreateList(names_.list, size));
  if (with_undo_) undo_list_.emplace(CreateList(names_.undo_list, size));
}

void PatchSetWriter::AddEntry(const ByteRange& range, BinaryFile& original,
                              const std::string& original_name, BinaryFile& modified,
                              const std::string& modified_name) {
  // Data files are numbered from 1: the first entry gets DataFileName(1), in the data folder and
  // in the undo folder alike.
  const std::string file_name = DataFileName(entries_ + 1);
  WriteDataFile(names_.data_folder + "/" + file_name, modified, modified_name, range);
  const std::string offset = std::to_string(range.offset);
  AboutFile(names_.list, "cannot write it", [&] {
    list_->Line(offset);
    list_->Line(names_.data_folder_in_list + "/" + file_name);
  });
  if (with_undo_) {
    WriteDataFile(names_.undo_folder + "/" + file_name, original, original_name, range);
    AboutFile(names_.undo_list, "cannot write it", [&] {
      undo_list_->Line(offset);
      undo_list_->Line(names_.undo_folder_in_list + "/" + file_name);
    });
  }
  // Counted only after every write of the entry has succeeded; DataBytes adds each range once, not
  // its undo copy.
  ++entries_;
  data_bytes_ += range.length;
}

void PatchSetWriter::Finish() {
  AboutFile(names_.list, "cannot write it", [&] { list_->Close(); });
  if (with_undo_) AboutFile(names_.undo_list, "cannot write it", [&] { undo_list_->Close(); });
}

}  // namespace tarnwick::companions
