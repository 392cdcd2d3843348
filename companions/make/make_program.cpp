#include "companions/make/make_program.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/failure.h"
#include "companions/common/checksum_file.h"
#include "companions/common/command_line.h"
#include "companions/common/companion_process.h"
#include "companions/common/messages.h"
#include "companions/common/patch_set_names.h"
#include "companions/make/difference_scan.h"
#include "companions/make/entry_bound.h"
#include "companions/make/make_help.h"
#include "companions/make/old_set.h"
#include "companions/make/patch_verifier.h"
#include "companions/make/patch_writer.h"
#include "companions/make/progress.h"
#include "companions/make/staging_folder.h"
#include "engine/binary_file.h"
#include "platform/platform.h"

namespace tarnwick::companions {
namespace {

constexpr std::string_view kProgram = "tarnwick-make";
// Each file is read through a buffer of this size: large enough that a read costs little next to
// the comparison, small enough that both buffers stay in the processor's cache.
constexpr size_t kScanChunk = 256 * 1024;

// What the make was asked for beyond the three names.
struct MakeOptions {
  bool force = false;
  bool with_undo = true;
  int64_t most_entries = kDefaultMostEntries;
};

void StopIfInterrupted() {
  if (platform::InterruptionRequested()) {
    throw Failure("Interruption", "interrupted; nothing was written", CallerLocation());
  }
}

// An input, held with a shared hold (two makes from one ORIGINAL run side by side), and only a
// regular file: a device or FIFO has no length to compare and may give other bytes at each read.
BinaryFile OpenInput(const std::string& name) {
  std::optional<BinaryFile> file = AboutFile(
      name, "cannot open it", [&] { return BinaryFile::OpenSharedForReadingIfPresent(name); });
  if (!file) {
    if (platform::LookUpName(name) == platform::NameKind::Directory) {
      RaiseAbout(name, "is a folder, not a file");
    }
    RaiseAbout(name, "no such file");
  }
  if (!file->IsRegularFile()) {
    RaiseAbout(name,
               "is not a regular file (a device, FIFO or socket); tarnwick-make compares "
               "files only");
  }
  return std::move(*file);
}

void RequireTwoFilesOfOneSize(const std::string& original_name, const BinaryFile& original,
                              const std::string& modified_name, const BinaryFile& modified) {
  if (original.IsSameFileAs(modified)) {
    RaiseAbout(original_name + " and " + modified_name, "the two files are the same file");
  }
  if (original.Size() == modified.Size()) return;
  RaiseAbout(original_name + " and " + modified_name,
             "differ in size (" + CountOf(original.Size(), "byte", "bytes") + " and " +
                 CountOf(modified.Size(), "byte", "bytes") +
                 "); a patch never changes a file's length");
}

// The inputs are held for reading only, so another program may change them meanwhile; a length
// that moved says so, where the bytes read may be of neither version.
void RequireSteadySize(const BinaryFile& file, const std::string& name) {
  const int64_t now = AboutFile(name, "cannot measure it", [&] { return file.CurrentSize(); });
  if (now != file.Size()) {
    RaiseAbout(name, "changed size while it was read (" + CountOf(file.Size(), "byte", "bytes") +
                         ", now " + std::to_string(now) + ")");
  }
}

void ReadInput(BinaryFile& file, const std::string& name, int64_t offset, char* bytes, size_t n) {
  file.SeekFromStart(offset);
  AboutFile(name, "cannot read it", [&] {
    try {
      file.Read(bytes, n);
    } catch (const IoFailure&) {
      RequireSteadySize(file, name);  // a file cut short while read: that is the news
      throw;
    }
  });
}

// One pass over both files, ranges at most `largest_merged_gap` equal bytes apart merged. Each
// range is written as soon as the scan has passed it. Where `may_stop_writing`, writing stops
// once the ranges found so far are likely to pass the bound, and the scan goes on only to learn
// the gaps. Whether every range was written.
bool ScanAndWrite(const MadeFrom& files, PatchSetWriter& writer, int64_t largest_merged_gap,
                  EntryBound& bound, bool may_stop_writing) {
  const int64_t size = files.original.Size();
  const std::unique_ptr<char[]> original_bytes(new char[kScanChunk]);
  const std::unique_ptr<char[]> modified_bytes(new char[kScanChunk]);
  DifferenceScan scan(largest_merged_gap);
  std::vector<ByteRange> finished;
  ProgressLine progress(kProgram, "comparing", size);
  bool writing = true;
  const auto write_finished = [&](int64_t done) {
    for (const ByteRange& range : finished) bound.Add(range);
    writing =
        writing && !bound.Exceeded() && !(may_stop_writing && bound.LikelyExceeded(done, size));
    for (const ByteRange& range : finished) {
      if (!writing) break;
      StopIfInterrupted();
      writer.AddEntry(range, files.original, files.original_name, files.modified,
                      files.modified_name);
    }
    finished.clear();
  };
  for (int64_t done = 0; done < size;) {
    StopIfInterrupted();
    const auto step = static_cast<size_t>(std::min<int64_t>(size - done, kScanChunk));
    ReadInput(files.original, files.original_name, done, original_bytes.get(), step);
    ReadInput(files.modified, files.modified_name, done, modified_bytes.get(), step);
    scan.Feed(original_bytes.get(), modified_bytes.get(), step, finished);
    done += static_cast<int64_t>(step);
    write_finished(done);
    progress.Update(done);
  }
  scan.Finish(finished);
  write_finished(size);
  return writing;
}

// Writes the set into the staging folder. Where the files differ in more ranges than the bound,
// the set is written again with the gaps widened, smallest first, until it fits; where writing
// stopped on a guess that turned out wrong, again as it was. Gives the widest gap merged beyond
// the rule, or none.
std::optional<int64_t> WriteSet(const MadeFrom& files, StagingFolder& staging,
                                const MakeOptions& options, int64_t& entries, int64_t& data_bytes) {
  const int64_t size = files.original.Size();
  std::optional<int64_t> widened;
  int64_t gap = kLargestMergedGap;
  for (bool first = true;; first = false) {
    EntryBound bound(options.most_entries);
    PatchSetWriter writer(staging.NewSet(), size, options.with_undo);
    const bool whole = ScanAndWrite(files, writer, gap, bound, first);
    writer.Finish();
    if (whole) {
      entries = writer.EntryCount();
      data_bytes = writer.DataBytes();
      return widened;
    }
    if (bound.Exceeded()) {
      gap = bound.WidestGapToMerge();
      widened = gap;
    }
    staging.ClearNewSet();
  }
}

// The checksum file of the set in the staging folder, from the bytes that the check of the set
// has just approved: the data files' digests from its reads, the lists' from a read of each.
void WriteChecksumFile(const PatchSetNames& set, int64_t entries_in_list,
                       const DataFileDigests& data_files, bool with_undo) {
  std::vector<std::string> files = FilesToSum(set, entries_in_list);
  if (!with_undo) files.resize(static_cast<size_t>(entries_in_list) + 1);
  // FilesToSum's order: a list, then its data files, for the list and the undo list in turn.
  const std::vector<platform::Sha256Digest>* of_lists[] = {&data_files.of_list,
                                                           &data_files.of_undo_list};
  std::vector<ChecksumEntry> entries;
  entries.reserve(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    const size_t within = i % (static_cast<size_t>(entries_in_list) + 1);
    const auto& data = *of_lists[i / (static_cast<size_t>(entries_in_list) + 1)];
    entries.push_back(
        {within == 0 ? HashFile(set.list_folder + files[i]) : data.at(within - 1), files[i]});
  }
  const std::string text = ChecksumFileText(entries);
  BinaryFile file = AboutFile(set.checksum_file, "cannot create it",
                              [&] { return BinaryFile::CreateEmpty(set.checksum_file); });
  AboutFile(set.checksum_file, "cannot write it", [&] {
    file.Write(text.data(), text.size());
    file.Close();
  });
}

void ReportSet(const PatchSetNames& names, const MakeOptions& options, int64_t entries,
               int64_t data_bytes, const std::optional<int64_t>& widened) {
  if (entries == 0) {
    WriteMessage(names.list + ": no entries: the two files are identical");
    return;
  }
  WriteMessage(names.list + ": " + CountOf(entries, "entry", "entries") + ", " +
               CountOf(data_bytes, "byte", "bytes") + " in " + names.data_folder + "/");
  if (widened) {
    WriteMessage(names.list + ": more ranges differ than --max-entries " +
                 std::to_string(options.most_entries) + " allows: ranges up to " +
                 CountOf(*widened, "equal byte", "equal bytes") + " apart merged");
  }
  if (options.with_undo) {
    WriteMessage(names.undo_list + ": the undo list, its data files in " + names.undo_folder + "/");
  }
}

// The folder's name ends in a separator, which makes a file in its place look absent.
void RequireListFolder(const std::string& list, const std::string& folder) {
  if (platform::LookUpName(folder) == platform::NameKind::Directory) return;
  const std::string without_separator = folder.substr(0, folder.size() - 1);
  if (!without_separator.empty() &&
      platform::LookUpName(without_separator) == platform::NameKind::Other) {
    RaiseAbout(list, "its folder " + folder + " is not a folder");
  }
  RaiseAbout(list, "its folder " + folder + " does not exist");
}

int MakePatchSet(const std::string& original_name, const std::string& modified_name,
                 const std::string& list, const MakeOptions& options) {
  platform::CatchInterruptions();
  const PatchSetNames names = NamesForList(list, platform::FolderSeparators());
  if (!names.list_folder.empty()) RequireListFolder(list, names.list_folder);
  BinaryFile original = OpenInput(original_name);
  BinaryFile modified = OpenInput(modified_name);
  RequireTwoFilesOfOneSize(original_name, original, modified_name, modified);
  PlanReplacement(names, options.force);  // refused here, before anything is written

  StagingFolder staging(names);
  const MadeFrom files{original, original_name, modified, modified_name};
  int64_t entries = 0;
  int64_t data_bytes = 0;
  const std::optional<int64_t> widened = WriteSet(files, staging, options, entries, data_bytes);
  StopIfInterrupted();
  const DataFileDigests digests =
      VerifyPatchSet(staging.NewSet(), files, entries, options.with_undo);
  StopIfInterrupted();
  WriteChecksumFile(staging.NewSet(), entries, digests, options.with_undo);
  RequireSteadySize(original, original_name);
  RequireSteadySize(modified, modified_name);

  // The summary goes out before the set takes its place: standard output that fails then leaves
  // nothing behind, so that status 1 always means that nothing was written.
  ReportSet(names, options, entries, data_bytes, widened);
  HandOverHeldOutput();
  CheckIo();
  StopIfInterrupted();
  staging.Publish(names, PlanReplacement(names, options.force), options.with_undo);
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
  const MakeOptions options = {.force = line.force,
                               .with_undo = !line.no_undo,
                               .most_entries = line.max_entries.value_or(kDefaultMostEntries)};
  return MakePatchSet(line.operands[0], line.operands[1], line.operands[2], options);
}

}  // namespace tarnwick::companions
