#include "companions/make/patch_writer.h"

#include "base/failure.h"
#include "companions/common/messages.h"
#include "platform/platform.h"

namespace tarnwick::companions {
namespace {

constexpr size_t kListBufferSize = 64 * 1024;

void CreateFolder(const std::string& folder, bool& created) {
  if (const int error = platform::CreateFolder(folder); error != 0) {
    RaiseAbout(folder, "cannot create the folder: " + SystemMessage(error));
  }
  created = true;
}

ListText CreateList(const std::string& list, int64_t size) {
  ListText text(AboutFile(list, "cannot create it", [&] { return BinaryFile::CreateEmpty(list); }));
  text.Line(std::to_string(size));
  return text;
}

// Creates the data file and fills it with the range's bytes of the source.
void WriteDataFile(const std::string& name, int64_t& created, BinaryFile& source,
                   const std::string& source_name, const ByteRange& range) {
  BinaryFile data =
      AboutFile(name, "cannot create it", [&] { return BinaryFile::CreateEmpty(name); });
  ++created;
  source.SeekFromStart(range.offset);
  AboutFile(name, "cannot copy the bytes of " + source_name + " into it",
            [&] { CopyBytes(source, data, range.length); });
  data.Close();
}

}  // namespace

void ListText::Line(std::string_view text) {
  buffer_.append(text);
  buffer_.append("\r\n");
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

PatchSetWriter::PatchSetWriter(const PatchSetNames& names, int64_t size) : names_(names) {
  try {
    CreateFolder(names_.data_folder, data_folder_created_);
    CreateFolder(names_.undo_folder, undo_folder_created_);
    list_.emplace(CreateList(names_.list, size));
    undo_list_.emplace(CreateList(names_.undo_list, size));
  } catch (...) {
    RemoveWhatWasCreated();
    throw;
  }
}

PatchSetWriter::~PatchSetWriter() {
  if (!kept_) RemoveWhatWasCreated();
}

void PatchSetWriter::AddEntry(const ByteRange& range, BinaryFile& original,
                              const std::string& original_name, BinaryFile& modified,
                              const std::string& modified_name) {
  const std::string file_name = DataFileName(entries_ + 1);
  WriteDataFile(names_.data_folder + "/" + file_name, data_files_created_, modified, modified_name,
                range);
  WriteDataFile(names_.undo_folder + "/" + file_name, undo_files_created_, original, original_name,
                range);
  const std::string offset = std::to_string(range.offset);
  AboutFile(names_.list, "cannot write it", [&] {
    list_->Line(offset);
    list_->Line(names_.data_folder_in_list + "/" + file_name);
  });
  AboutFile(names_.undo_list, "cannot write it", [&] {
    undo_list_->Line(offset);
    undo_list_->Line(names_.undo_folder_in_list + "/" + file_name);
  });
  ++entries_;
  data_bytes_ += range.length;
}

void PatchSetWriter::Finish() {
  AboutFile(names_.list, "cannot write it", [&] { list_->Close(); });
  AboutFile(names_.undo_list, "cannot write it", [&] { undo_list_->Close(); });
}

// Everything here is best effort: the failure that brought the removal about is the one to
// report, and a name that cannot be removed is left as it is.
void PatchSetWriter::RemoveWhatWasCreated() {
  const bool list_created = list_.has_value();
  const bool undo_list_created = undo_list_.has_value();
  list_.reset();
  undo_list_.reset();
  if (list_created) platform::RemoveFile(names_.list);
  if (undo_list_created) platform::RemoveFile(names_.undo_list);
  for (int64_t n = 1; n <= data_files_created_; ++n) {
    platform::RemoveFile(names_.data_folder + "/" + DataFileName(n));
  }
  for (int64_t n = 1; n <= undo_files_created_; ++n) {
    platform::RemoveFile(names_.undo_folder + "/" + DataFileName(n));
  }
  if (data_folder_created_) platform::RemoveEmptyFolder(names_.data_folder);
  if (undo_folder_created_) platform::RemoveEmptyFolder(names_.undo_folder);
  data_files_created_ = undo_files_created_ = 0;
  data_folder_created_ = undo_folder_created_ = false;
}

}  // namespace tarnwick::companions
