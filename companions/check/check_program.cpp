#include "companions/check/check_program.h"

#include <exception>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/front_end.h"
#include "base/console.h"
#include "base/file_presence.h"
#include "companions/check/check_help.h"
#include "companions/check/entry_check.h"
#include "companions/check/folder_advice.h"
#include "companions/check/number_reasons.h"
#include "companions/check/read_digests.h"
#include "companions/check/simulated_target.h"
#include "companions/common/checksum_file.h"
#include "companions/common/command_line.h"
#include "companions/common/companion_process.h"
#include "companions/common/messages.h"
#include "companions/common/patch_set_names.h"
#include "engine/binary_file.h"
#include "engine/patch_run.h"
#include "patchlist/int64_field.h"
#include "patchlist/list_walk.h"
#include "platform/platform.h"

namespace tarnwick::companions {
namespace {

constexpr std::string_view kProgram = "tarnwick-check";

// "the run would say "LINE"", the line quoted from the run's own spelling of it.
std::string RunWouldSay(std::string_view line) {
  return "the run would say \"" + std::string(line) + "\"";
}

void RequirePresent(const std::string& name, std::string_view run_says) {
  if (!FileIsPresent(name)) RaiseAbout(name, "no such file; " + RunWouldSay(run_says));
}

// A list under check, with its name for messages. Where the set is verified, the digest of its
// bytes is taken as the walk reads them, so that the list is read once: a pipe can be.
struct ListUnderCheck {
  const std::string& name;
  PatchListWalk walk;
  std::unique_ptr<DigestOfReads> digest;      // held apart: the walk moves, the tap must stay put
  std::optional<int64_t> bytes_after_ctrl_z;  // once counted
};

// A list opened and its size line read, as the run's first step does.
ListUnderCheck OpenList(const std::string& name, bool take_digest) {
  RequirePresent(name, kListAbsentLine);
  ListUnderCheck list{name, PatchListWalk(), nullptr, std::nullopt};
  if (take_digest) {
    list.digest = std::make_unique<DigestOfReads>();
    list.walk.TapReads(list.digest.get());
  }
  AboutFile(name, "cannot read it; " + RunWouldSay(kListOpenErrorLine),
            [&] { list.walk.Open(name); });
  return list;
}

int64_t DeclaredSizeOf(const std::string& list, const PatchListWalk& walk) {
  const std::optional<int64_t> size = NumberOrNone(walk.SizeLine());
  if (!size) {
    const std::string why = WhyNotANumber(walk.SizeLine());
    RaiseAbout(list, "line 1 " + Quoted(walk.SizeLine()) + " is not a number" +
                         (why.empty() ? "" : " (" + why + ")") + "; " +
                         RunWouldSay(kListOpenErrorLine));
  }
  return *size;
}

// The target, held shared for reading; a regular file, as every input of the check.
BinaryFile OpenTarget(const std::string& name) {
  BinaryFile target = AboutFile(name, "cannot open it for reading",
                                [&] { return BinaryFile::OpenSharedForReading(name); });
  if (!target.IsRegularFile()) RaiseAbout(name, "not a regular file; the check reads only those");
  return target;
}

bool MovesBytes(Verdict verdict) {
  return verdict == Verdict::Applied || verdict == Verdict::Differs;
}

// The bytes after the Ctrl-Z that ended the list, which the lines never show; counted once, since
// counting reads them. 0 where no Ctrl-Z ended it.
int64_t BytesAfterCtrlZ(ListUnderCheck& list) {
  if (!list.bytes_after_ctrl_z) {
    list.bytes_after_ctrl_z =
        AboutFile(list.name, "cannot read it", [&] { return list.walk.CountBytesAfterCtrlZ(); });
  }
  return *list.bytes_after_ctrl_z;
}

void WriteCtrlZLine(ListUnderCheck& list) {
  const std::optional<int64_t> line = list.walk.CtrlZLine();
  if (!line) return;
  const int64_t after = BytesAfterCtrlZ(list);
  if (after <= 0) return;
  WriteMessage("line " + std::to_string(*line) +
               ": a Ctrl-Z ends the list here; the run never reads the " +
               CountOf(after, "byte", "bytes") + " after it");
}

// A name relative to the list's folder, as the checksum file spells it.
std::string InListFolder(const PatchSetNames& names, const std::string& name) {
  return name.starts_with(names.list_folder) ? name.substr(names.list_folder.size()) : name;
}

// The checksum file of the list, held against the set as the check reads it: the digests that the
// entry pass takes from its own reads, the names that the lists give.
class SetSums {
 public:
  SetSums(PatchSetNames names, std::vector<ChecksumEntry> entries,
          const std::optional<std::string>& undo_name)
      : names_(std::move(names)), entries_(std::move(entries)) {
    digests_.Reserve(entries_.size());
    for (const ChecksumEntry& entry : entries_) digests_.Expect(names_.list_folder + entry.name);
    NoteNamed(names_.list_in_folder, false);
    if (undo_name) NoteNamed(InListFolder(names_, *undo_name), true);
  }

  ReadDigests& Digests() { return digests_; }

  // A name that the list or the undo list gives, relative to the list's folder: the checksum
  // file must name it too, or a line taken out of it would hide a change.
  void NoteNamed(const std::string& name, bool by_undo_list) {
    if (digests_.Expects(names_.list_folder + name)) return;
    Unsummed& unsummed = by_undo_list ? by_undo_list_ : by_list_;
    if (unsummed.seen.insert(name).second) unsummed.names.push_back(name);
  }

  // Verifies each file that the checksum file names, in its order: by the digest taken from the
  // check's own reads where it took one, by reading the file where it did not; then names the
  // files that the lists name and it does not, the list's first. One line for each file that
  // fails; whether all passed. A failure that ended the walks of the lists comes out between the
  // two, where reading the lists for their names would have raised it.
  bool IsWhole(const std::exception_ptr& walk_failure) {
    bool whole = true;
    for (size_t place = 0; place < entries_.size(); ++place) {
      const ChecksumEntry& entry = entries_[place];
      const std::optional<SumVerdict> taken = digests_.VerdictFor(place, entry.digest);
      const SumVerdict verdict = taken ? *taken : VerifyEntry(names_.list_folder, entry);
      if (verdict == SumVerdict::Matches) continue;
      WriteMessage(entry.name + ": " + std::string(WhatBecameOf(verdict)));
      whole = false;
    }
    if (walk_failure) std::rethrow_exception(walk_failure);
    for (const Unsummed* unsummed : {&by_list_, &by_undo_list_}) {
      for (const std::string& name : unsummed->names) {
        if (unsummed == &by_undo_list_ && by_list_.seen.contains(name)) continue;  // said already
        WriteMessage(name + ": not in " + names_.checksum_file);
        whole = false;
      }
    }
    return whole;
  }

 private:
  // The names that a list gives and the checksum file lacks, in the list's order, each once.
  struct Unsummed {
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
  };

  PatchSetNames names_;
  std::vector<ChecksumEntry> entries_;
  ReadDigests digests_;
  Unsummed by_list_;
  Unsummed by_undo_list_;
};

// The checksum file of the list, or none with a line that says that the set cannot be verified.
std::optional<SetSums> ReadSetSums(const std::string& list_name,
                                   const std::optional<std::string>& undo_name) {
  PatchSetNames names = NamesForList(list_name, platform::FolderSeparators());
  std::optional<std::vector<ChecksumEntry>> entries =
      ReadChecksumFileIfPresent(names.checksum_file);
  if (!entries) {
    WriteMessage(names.checksum_file + ": no such file; the set cannot be verified");
    return std::nullopt;
  }
  return SetSums(std::move(names), std::move(*entries), undo_name);
}

// Lines written as they come, or held to be written later: while a set is verified, nothing is
// said of its entries until it is known to be the set that was made. The held lines are one
// string, as they will be written, with where each ends: an entry's line and 8 bytes.
class HeldLines {
 public:
  explicit HeldLines(bool hold) : holding_(hold) {}

  void Write(std::string_view line) {
    if (!holding_) {
      WriteMessage(line);
      return;
    }
    text_ += line;
    ends_.push_back(text_.size());
  }

  // Writes the held lines, and from then on each line as it comes.
  void Release() {
    size_t start = 0;
    for (const size_t end : ends_) {
      WriteMessage(std::string_view(text_).substr(start, end - start));
      start = end;
    }
    holding_ = false;
    text_ = std::string();
    ends_ = std::vector<size_t>();
  }

 private:
  bool holding_;
  std::string text_;
  std::vector<size_t> ends_;
};

// One pass over the list, and the undo list beside it, that judges each entry that the run
// reaches, in its order, from the target as the entries before it would leave it. Where the set
// is verified, the same pass takes the digests of the files it reads and the names the lists
// give, and holds the entries' lines until the set is known to be whole.
class EntryPass {
 public:
  EntryPass(ListUnderCheck& list, std::optional<ListUnderCheck>& undo, BinaryFile& target,
            const std::string& target_name, SetSums* sums)
      : list_(list),
        undo_(undo),
        target_(target),
        target_name_(target_name),
        sums_(sums),
        simulated_(target),
        advice_(list.name),
        holds_{target.Identity(), list.walk.Identity()},
        lines_(sums != nullptr) {
    findings_.with_undo_list = undo.has_value();
  }

  // The entry lines, one for each entry that the run reaches. A failure to read the target is
  // raised at once, or, where the set is verified, once the lines are released.
  void JudgeEntries() {
    while (const std::optional<ListEntry> entry = NextEntry(list_, false)) {
      std::optional<ListEntry> undo_entry;
      if (undo_ && !undo_ended_at_) {
        undo_entry = NextEntry(*undo_, true);
        if (!undo_entry) undo_ended_at_ = entry->line;
      }
      EntryFinding finding;
      try {
        finding = AboutFile(target_name_, "cannot read it", [&] {
          return CheckEntry(*entry, simulated_, target_.Size(), {undo_.has_value(), undo_entry},
                            holds_, sums_ == nullptr ? nullptr : &sums_->Digests());
        });
      } catch (...) {
        if (sums_ == nullptr) throw;
        judge_failure_ = std::current_exception();
        return;
      }
      lines_.Write(EntryLine(*entry, finding));
      findings_.tally.Count(finding.verdict, finding.paired);
      if (undo_ && !undo_entry && MovesBytes(finding.verdict)) ++told_without_undo_;
      if (finding.verdict != Verdict::NotANumber && finding.verdict != Verdict::Negative &&
          finding.verdict != Verdict::Unreadable) {
        advice_.Note(entry->data_file_name, finding.verdict == Verdict::Missing);
      }
      if (finding.verdict == Verdict::Unreadable) {
        lines_.Write("line " + std::to_string(entry->line) +
                     ": the run would end here; it reads no entry after it");
        run_ends_early_ = true;
        return;
      }
    }
  }

  // Where the set is verified: reads both lists on to their ends, for the names of the files that
  // no entry judged and for their own digests.
  void WalkOn() {
    for (ListUnderCheck* list : {&list_, undo_ ? &*undo_ : nullptr}) {
      if (list == nullptr) continue;
      const bool undo_list = list != &list_;
      while (NextEntry(*list, undo_list)) {
      }
      if (list->walk.CtrlZLine()) BytesAfterCtrlZ(*list);
      sums_->Digests().Keep(list->name, list->digest->Finish());
    }
  }

  // Writes the held lines; raises a failure that the judging postponed.
  void ReleaseLines() {
    lines_.Release();
    if (judge_failure_) std::rethrow_exception(judge_failure_);
  }

  // The lines after the entries', and what the entries add up to.
  CheckFindings Conclude() {
    if (!run_ends_early_) {
      WriteCtrlZLine(list_);
      findings_.ends_changed =
          AboutFile(target_name_, "cannot read it", [&] { return simulated_.EndsChanged(); });
    }
    if (told_without_undo_ > 0) {
      findings_.undo_list_short = true;
      WriteMessage(undo_->name + ": ends before line " + std::to_string(*undo_ended_at_) +
                   " of the list; " + CountOf(told_without_undo_, "entry", "entries") +
                   " after it told without it, so the version cannot be promised");
    }
    if (const std::optional<std::string> line = advice_.Advice()) WriteMessage(*line);
    return findings_;
  }

 private:
  // The list's next entry; its data file's name noted where the set is verified.
  std::optional<ListEntry> NextEntry(ListUnderCheck& list, bool undo_list) {
    std::optional<ListEntry> entry =
        AboutFile(list.name, "cannot read it", [&] { return list.walk.Next(); });
    if (entry && sums_ != nullptr && !entry->data_file_name.empty()) {
      sums_->NoteNamed(entry->data_file_name, undo_list);
    }
    return entry;
  }

  ListUnderCheck& list_;
  std::optional<ListUnderCheck>& undo_;
  BinaryFile& target_;
  const std::string& target_name_;
  SetSums* sums_;
  SimulatedTarget simulated_;
  FolderAdvice advice_;
  RunHolds holds_;
  HeldLines lines_;
  CheckFindings findings_;
  std::optional<int64_t> undo_ended_at_;
  int64_t told_without_undo_ = 0;
  bool run_ends_early_ = false;
  std::exception_ptr judge_failure_;
};

void WriteSizeLine(int64_t target_size, int64_t declared_size) {
  if (target_size == declared_size) {
    WriteMessage("target: " + CountOf(target_size, "byte", "bytes") + ", as the list declares");
    return;
  }
  WriteMessage("target: " + CountOf(target_size, "byte", "bytes") + ", but the list declares " +
               std::to_string(declared_size) + "; " + RunWouldSay(kSizeMismatchLine));
}

// Whether the run could open the target for writing; says so where it could not.
bool TargetIsWritable(const std::string& target_name) {
  const int error = platform::WriteAccessError(target_name);
  if (error == 0) return true;
  WriteMessage("target: cannot be opened for writing (" + SystemMessage(error) + "); " +
               RunWouldSay(kTargetOpenErrorLine));
  return false;
}

int CheckTarget(const std::string& target_name, const std::string& list_name,
                const std::optional<std::string>& undo_name, bool with_sums) {
  RequirePresent(target_name, kTargetAbsentLine);
  ListUnderCheck list = OpenList(list_name, with_sums);
  const int64_t declared_size = DeclaredSizeOf(list_name, list.walk);
  std::optional<ListUnderCheck> undo;
  if (undo_name) {
    undo.emplace(OpenList(*undo_name, with_sums));
    if (DeclaredSizeOf(*undo_name, undo->walk) != declared_size) {
      RaiseAbout(*undo_name, "declares " + undo->walk.SizeLine() +
                                 " bytes where the list declares " + std::to_string(declared_size) +
                                 "; it does not pair");
    }
  }
  BinaryFile target = OpenTarget(target_name);
  std::optional<SetSums> sums;
  if (with_sums) sums = ReadSetSums(list_name, undo_name);

  EntryPass pass(list, undo, target, target_name, sums ? &*sums : nullptr);
  if (sums) {
    // Every file of the set is verified before any entry is told: the entries' lines wait.
    std::exception_ptr walk_failure;
    try {
      pass.JudgeEntries();
      pass.WalkOn();
    } catch (...) {
      walk_failure = std::current_exception();
    }
    if (!sums->IsWhole(walk_failure)) {
      WriteMessage("outcome: " + OutcomeWords(Outcome::DamagedPatch));
      return ExitStatusOf(Outcome::DamagedPatch);
    }
    pass.ReleaseLines();
  } else {
    pass.JudgeEntries();
  }
  const CheckFindings findings = pass.Conclude();
  AboutFile(list_name, "cannot close it", [&] { list.walk.Close(); });
  if (undo) AboutFile(*undo_name, "cannot close it", [&] { undo->walk.Close(); });
  WriteSizeLine(target.Size(), declared_size);
  const bool writable = TargetIsWritable(target_name);

  Outcome outcome = JudgeEntries(findings);
  if (!writable) {
    outcome = Outcome::TargetNotWritable;
  } else if (target.Size() != declared_size) {
    outcome = Outcome::SizeMismatch;
  }
  WriteMessage("outcome: " + OutcomeWords(outcome));
  return ExitStatusOf(outcome);
}

}  // namespace

int RunCheck(const std::vector<std::string>& arguments) {
  const CommandLine line = ReadCommandLine(arguments, false);
  if (line.help) {
    WriteCheckHelp();
    return 0;
  }
  if (line.version) {
    WriteVersion(kProgram);
    return 0;
  }
  RequireOperands(line, 2, 3, "TARGET LIST [UNDO_LIST]");
  std::optional<std::string> undo_list;
  if (line.operands.size() == 3) undo_list = line.operands[2];
  return CheckTarget(line.operands[0], line.operands[1], undo_list, !line.no_sums);
}

}  // namespace tarnwick::companions
