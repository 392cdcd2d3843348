#include "companions/check/entry_check.h"

#include <array>

#include "base/failure.h"
#include "companions/common/byte_comparison.h"
#include "companions/common/messages.h"
#include "companions/common/offset_reading.h"

namespace tarnwick::companions {
namespace {

EntryFinding Found(Verdict verdict, std::string words, std::optional<int64_t> size = {}) {
  return {verdict, size, std::move(words)};
}

EntryFinding Skipped(const ListEntry& entry) {
  std::string words = "skipped without a word: the offset line is not a number";
  if (const std::string why = WhyNotANumber(entry.offset_text); !why.empty()) {
    words += " (" + why + ")";
  }
  if (entry.offset_text.empty() && !entry.name.empty()) {
    words += "; a blank line here shifts the pairs of every later line";
  } else if (NumberOnLine(entry.name)) {
    words += "; its name line holds a number: are the pairs shifted?";
  }
  return Found(Verdict::NotANumber, std::move(words));
}

// The data file as the run would find it: none where it is not present. A file that is present
// but cannot be opened is reported through `failure`.
std::optional<BinaryFile> OpenForCheck(const std::string& name, std::string& failure) {
  try {
    return BinaryFile::OpenIfPresent(name, BinaryFile::Access::Read);
  } catch (const IoFailure& io) {
    failure = io.message();
    return std::nullopt;
  }
}

// The undo list's data file for an entry that moves bytes, or the reason it does not pair.
std::optional<BinaryFile> OpenUndoData(const ListEntry& entry, const std::optional<ListEntry>& undo,
                                       int64_t size, std::string& unpaired) {
  if (!undo) {
    unpaired = "the undo list has no entry here";
    return std::nullopt;
  }
  if (undo->offset != entry.offset) {
    unpaired = "its entry on line " + std::to_string(undo->line) + " has the offset line " +
               Quoted(undo->offset_text);
    return std::nullopt;
  }
  std::string failure;
  std::optional<BinaryFile> data = OpenForCheck(undo->name, failure);
  if (!data) {
    unpaired = Quoted(undo->name) +
               (failure.empty() ? " is missing" : " cannot be read (" + failure + ")");
  } else if (data->Size() != size) {
    unpaired = Quoted(undo->name) + " has " + CountOf(data->Size(), "byte", "bytes");
    return std::nullopt;
  }
  return data;
}

EntryFinding CompareBytes(BinaryFile& target, int64_t offset, BinaryFile& data, BinaryFile* undo,
                          int64_t size) {
  const std::array<BinaryFile*, kMostCandidates> candidates = {&data, undo};
  StretchMatch equal;
  try {
    equal = MatchStretch(target, offset, std::span(candidates).first(undo ? 2 : 1), size);
  } catch (const IoFailure& failure) {
    return Found(
        Verdict::Unreadable,
        "cannot be compared (" + failure.message() + "): the run would end with \"FATAL ERROR!\"",
        size);
  }
  if (equal[0]) return Found(Verdict::Applied, "applied already", size);
  if (undo && equal[1]) return Found(Verdict::Original, "original: the run would patch it", size);
  return Found(Verdict::Differs,
               undo ? "differs: neither the data file's bytes nor the original ones"
                    : "differs: the run would patch it",
               size);
}

}  // namespace

EntryFinding CheckEntry(const ListEntry& entry, BinaryFile& target, int64_t target_size,
                        const UndoSide& undo) {
  if (!entry.offset) return Skipped(entry);
  const int64_t offset = *entry.offset;
  if (offset < 0) return Found(Verdict::Negative, "skipped without a word: the offset is negative");
  std::string failure;
  std::optional<BinaryFile> data = OpenForCheck(entry.name, failure);
  if (!failure.empty()) {
    return Found(Verdict::Unreadable,
                 "cannot be read (" + failure + "): the run would end with \"FATAL ERROR!\"");
  }
  if (!data) {
    return Found(Verdict::Missing,
                 "data file missing: the run writes \"ERROR: a data file does not exist!\"");
  }
  const int64_t size = data->Size();
  // As the run compares: the difference cannot wrap where offset + size could.
  if (offset > target_size - size) {
    return Found(Verdict::PastEnd,
                 "past the target's end (" + CountOf(target_size, "byte", "bytes") +
                     "): the run writes \"ERROR: an offset too big!\"",
                 size);
  }
  if (size == 0) {
    return Found(Verdict::Empty,
                 "empty: the run writes \"SKIP: offset " + std::to_string(offset) +
                     "; bytes: 0\" and moves nothing",
                 size);
  }
  std::optional<BinaryFile> undo_data;
  if (undo.given) {
    std::string unpaired;
    undo_data = OpenUndoData(entry, undo.entry, size, unpaired);
    if (!undo_data) {
      return Found(Verdict::UndoUnpaired, "the undo list does not pair here: " + unpaired, size);
    }
  }
  return CompareBytes(target, offset, *data, undo_data ? &*undo_data : nullptr, size);
}

std::string EntryLine(const ListEntry& entry, const EntryFinding& finding) {
  std::string line = "line " + std::to_string(entry.line) + ": offset ";
  line += entry.offset ? std::to_string(*entry.offset) : Quoted(entry.offset_text);
  line += ", " + Quoted(entry.name);
  if (finding.data_size) line += ", " + CountOf(*finding.data_size, "byte", "bytes");
  return line + ": " + finding.words;
}

}  // namespace tarnwick::companions
