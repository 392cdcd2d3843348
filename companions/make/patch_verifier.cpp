/*
 * Reads a freshly written patch set back through the patch list reader and checks it against the
 * two source files. VerifyPatchSet opens a walk per list and checks both size lines. It then takes
 * one entry from each walk per round: the list's entry fixes the offset, and VerifyEntry checks
 * that entry's name, data file size and bytes. The undo entry must then repeat the same offset and
 * size. A round past `entries` catches entries that were not written, and the digests of approved
 * data files are gathered as they are read.
 */
#include "companions/make/patch_verifier.h"

#include <array>
#include <optional>
#include <vector>

#include "companions/common/byte_comparison.h"
#include "companions/common/checksum_file.h"
#include "companions/common/messages.h"
#include "patchlist/int64_field.h"
#include "patchlist/list_walk.h"

namespace tarnwick::companions {
namespace {

// One list of the set and what its entries must hold.
struct ListUnderCheck {
  // All members refer to the caller's names and files, so a ListUnderCheck must not outlive them.
  const std::string& list;
  const std::string& folder_in_list;
  BinaryFile& source;  // the file whose bytes its data files hold
  const std::string& source_name;
};

[[noreturn]] void Mismatch(const std::string& list, int64_t line, const std::string& what) {
  RaiseAbout(list, "read back, line " + std::to_string(line) + ": " + what);
}

// Checks one entry against the expected offset and name, and its data file against the source;
// adds the data file's digest, taken from those reads, to `digests`. Gives the data file's size.
int64_t VerifyEntry(const ListUnderCheck& set, const std::string& list_folder,
                    const ListEntry& entry, int64_t expected_offset, const std::string& file_name,
                    std::vector<platform::Sha256Digest>& digests) {
  // A line that is no number gives an empty optional, which compares unequal to any offset. For
  // the list the expected offset is its own parsed one, so this check bites for the undo list,
  // which must repeat the list's.
  if (NumberOrNone(entry.offset_line) != expected_offset) {
    Mismatch(set.list, entry.line,
             "offset " + Quoted(entry.offset_line) + " where the list has " +
                 std::to_string(expected_offset));
  }
  const std::string expected_name = set.folder_in_list + "/" + file_name;
  if (entry.data_file_name != expected_name) {
    Mismatch(set.list, entry.line + 1,
             "name " + Quoted(entry.data_file_name) + " where " + Quoted(expected_name) +
                 " was written");
  }
  const std::string data_name = list_folder + entry.data_file_name;
  std::optional<BinaryFile> data = AboutFile(data_name, "cannot read it back", [&] {
    return BinaryFile::OpenIfPresent(data_name, BinaryFile::Access::Read);
  });
  if (!data) Mismatch(set.list, entry.line + 1, Quoted(data_name) + " is not present");
  const int64_t size = data->Size();
  // Written as a subtraction so that offset plus size cannot overflow: with a 1000-byte source,
  // offset 990 and size 20 fail because 990 > 980. Empty data files are refused too.
  if (size <= 0 || expected_offset > set.source.Size() - size) {
    Mismatch(set.list, entry.line + 1,
             Quoted(data_name) + " has " + CountOf(size, "byte", "bytes"));
  }
  DigestOfReads digest;
  // The digest is fed by the reads MatchStretch makes of the data file, so one pass both compares
  // and hashes it.
  data->TapReads(&digest);
  const std::array<BinaryFile*, 1> candidates = {&*data};
  const bool same = AboutFile(data_name, "cannot read it back", [&]() -> bool {
    return MatchStretch(set.source, expected_offset, candidates, size)[0];
  });
  if (!same) {
    Mismatch(set.list, entry.line + 1,
             Quoted(data_name) + " does not hold the bytes of " + set.source_name + " at offset " +
                 std::to_string(expected_offset));
  }
  digests.push_back(
      AboutFile(data_name, "cannot read it back", [&] { return digest.FinishReading(*data); }));
  return size;
}

}  // namespace

DataFileDigests VerifyPatchSet(const PatchSetNames& names, const MadeFrom& files, int64_t entries,
                               bool with_undo) {
  DataFileDigests digests;
  digests.of_list.reserve(static_cast<size_t>(entries));
  if (with_undo) digests.of_undo_list.reserve(static_cast<size_t>(entries));
  const ListUnderCheck sets[] = {
      {names.list, names.data_folder_in_list, files.modified, files.modified_name},
      {names.undo_list, names.undo_folder_in_list, files.original, files.original_name}};
  const auto open = [](const std::string& list) {
    return AboutFile(list, "cannot read it back", [&] {
      PatchListWalk walk;
      walk.Open(list);
      return walk;
    });
  };
  std::vector<PatchListWalk> walks;
  walks.push_back(open(names.list));
  if (with_undo) walks.push_back(open(names.undo_list));
  const size_t lists = walks.size();
  for (size_t s = 0; s < lists; ++s) {
    // Both lists must declare the original file's size; a size line that is no number fails here
    // as well.
    if (NumberOrNone(walks[s].SizeLine()) != files.original.Size()) {
      Mismatch(sets[s].list, 1,
               "size " + Quoted(walks[s].SizeLine()) + " where " +
                   std::to_string(files.original.Size()) + " was written");
    }
  }
  int64_t next_free = 0;  // entries come in order and do not overlap
  // Every round takes one entry from every walk, so the lists are read in step; round `entries` +
  // 1 only checks that both have ended.
  for (int64_t n = 1;; ++n) {
    std::optional<ListEntry> entry[2];
    for (size_t s = 0; s < lists; ++s) {
      entry[s] = AboutFile(sets[s].list, "cannot read it back", [&] { return walks[s].Next(); });
    }
    if (n > entries) {
      for (size_t s = 0; s < lists; ++s) {
        if (entry[s]) Mismatch(sets[s].list, entry[s]->line, "an entry that was not written");
      }
      break;
    }
    for (size_t s = 0; s < lists; ++s) {
      if (!entry[s]) {
        Mismatch(sets[s].list, 2 * n, "the list ends after " + CountOf(n - 1, "entry", "entries"));
      }
    }
    const std::optional<int64_t> offset = NumberOrNone(entry[0]->offset_line);
    // next_free is where the previous entry's data ended: after an entry at offset 100 of 20
    // bytes, offset 115 overlaps and is refused, while 120 is accepted.
    if (!offset || *offset < next_free) {
      Mismatch(names.list, entry[0]->line,
               "offset " + Quoted(entry[0]->offset_line) + " out of order");
    }
    const int64_t size = VerifyEntry(sets[0], names.list_folder, *entry[0], *offset,
                                     DataFileName(n), digests.of_list);
    // The undo entry is checked at the list's offset against the original file, and its data file
    // must be exactly as long as the list's.
    if (with_undo && VerifyEntry(sets[1], names.list_folder, *entry[1], *offset, DataFileName(n),
                                 digests.of_undo_list) != size) {
      Mismatch(names.undo_list, entry[1]->line + 1, "a data file of another size than the list's");
    }
    next_free = *offset + size;
  }
  for (PatchListWalk& walk : walks) walk.Close();
  return digests;
}

}  // namespace tarnwick::companions
