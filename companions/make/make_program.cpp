#include "companions/make/make_program.h"

#include <memory>
#include <optional>

#include "base/console.h"
#include "companions/common/command_line.h"
#include "companions/common/companion_process.h"
#include "companions/make/difference_scan.h"
#include "companions/make/make_help.h"
#include "companions/common/messages.h"
#include "companions/make/old_set.h"
#include "companions/common/patch_set_names.h"
#include "companions/make/patch_verifier.h"
#include "companions/make/patch_writer.h"
#include "companions/make/progress.h"
#include "engine/binary_file.h"
#include "platform/platform.h"

namespace tarnwick::companions {
namespace {

constexpr std::string_view kProgram = "tarnwick-make";
// Each file is read through a buffer of this size: large enough that a read costs little next to
// the comparison, small enough that both buffers stay in the processor's cache.
constexpr size_t kScanChunk = 256 * 1024;

BinaryFile OpenInput(const std::string& name) {
  std::optional<BinaryFile> file = AboutFile(name, "cannot open it", [&] {
    return BinaryFile::OpenIfPresent(name, BinaryFile::Access::Read);
  });
  if (!file) RaiseAbout(name, "no such file (or it is a folder)");
  return std::move(*file);
}

void RequireSameSize(const std::string& original_name, const BinaryFile& original,
                     const std::string& modified_name, const BinaryFile& modified) {
  if (original.Size() == modified.Size()) return;
  RaiseAbout(original_name + " and " + modified_name,
             "differ in size (" + CountOf(original.Size(), "byte", "bytes") + " and " +
                 CountOf(modified.Size(), "byte", "bytes") +
                 "); a patch never changes a file's length");
}

// The one pass over both files: each range is written as soon as the scan has passed it.
void ScanAndWrite(const MadeFrom& files, PatchSetWriter& writer) {
  const int64_t size = files.original.Size();
  const std::unique_ptr<char[]> original_bytes(new char[kScanChunk]);
  const std::unique_ptr<char[]> modified_bytes(new char[kScanChunk]);
  DifferenceScan scan;
  std::vector<ByteRange> finished;
  ProgressLine progress(kProgram, "comparing", size);
  const auto write_finished = [&] {
    for (const ByteRange& range : finished) {
      writer.AddEntry(range, files.original, files.original_name, files.modified,
                      files.modified_name);
    }
    finished.clear();
  };
  for (int64_t done = 0; done < size;) {
    const auto step = static_cast<size_t>(std::min<int64_t>(size - done, kScanChunk));
    files.original.SeekFromStart(done);
    AboutFile(files.original_name, "cannot read it",
              [&] { files.original.Read(original_bytes.get(), step); });
    files.modified.SeekFromStart(done);
    AboutFile(files.modified_name, "cannot read it",
              [&] { files.modified.Read(modified_bytes.get(), step); });
    scan.Feed(original_bytes.get(), modified_bytes.get(), step, finished);
    write_finished();
    done += static_cast<int64_t>(step);
    progress.Update(done);
  }
  scan.Finish(finished);
  write_finished();
}

void ReportSet(const PatchSetNames& names, const PatchSetWriter& writer) {
  if (writer.EntryCount() == 0) {
    WriteMessage(names.list + ": no entries: the two files are identical");
    return;
  }
  WriteMessage(names.list + ": " + CountOf(writer.EntryCount(), "entry", "entries") + ", " +
               CountOf(writer.DataBytes(), "byte", "bytes") + " in " + names.data_folder + "/");
  WriteMessage(names.undo_list + ": the undo list, its data files in " + names.undo_folder + "/");
}

int MakePatchSet(const std::string& original_name, const std::string& modified_name,
                 const std::string& list, bool force) {
  const PatchSetNames names = NamesForList(list, platform::FolderSeparators());
  if (!names.list_folder.empty() &&
      platform::LookUpName(names.list_folder) != platform::NameKind::Directory) {
    RaiseAbout(list, "its folder " + names.list_folder + " does not exist");
  }
  BinaryFile original = OpenInput(original_name);
  BinaryFile modified = OpenInput(modified_name);
  RequireSameSize(original_name, original, modified_name, modified);
  ClearWayForSet(names, force);

  const MadeFrom files{original, original_name, modified, modified_name};
  PatchSetWriter writer(names, original.Size());
  ScanAndWrite(files, writer);
  writer.Finish();
  VerifyPatchSet(names, files, writer.EntryCount());
  writer.Keep();
  ReportSet(names, writer);
  return 0;
}

}  // namespace

int RunMake(const std::vector<std::string>& arguments) {
  const CommandLine line = ReadCommandLine(arguments, true);
  if (line.help) {
    WriteMakeHelp();
    return 0;
  }
  if (line.version) {
    WriteVersion(kProgram);
    return 0;
  }
  RequireOperands(line, 3, 3, "ORIGINAL MODIFIED LIST");
  return MakePatchSet(line.operands[0], line.operands[1], line.operands[2], line.force);
}

}  // namespace tarnwick::companions
