#include "companions/check/check_program.h"

#include <optional>
#include <unordered_set>
#include <vector>

#include "app/front_end.h"
#include "base/console.h"
#include "base/file_presence.h"
#include "companions/check/check_help.h"
#include "companions/check/entry_check.h"
#include "companions/check/folder_advice.h"
#include "companions/check/number_reasons.h"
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

// A list opened and its size line read, as the run's first step does.
PatchListWalk OpenList(const std::string& list) {
  RequirePresent(list, kListAbsentLine);
  return AboutFile(list, "cannot read it; " + RunWouldSay(kListOpenErrorLine), [&] {
    PatchListWalk walk;
    walk.Open(list);
    return walk;
  });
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

// A list under check, with its name for messages.
struct ListUnderCheck {
  const std::string& name;
  PatchListWalk walk;
};

std::optional<ListEntry> NextEntry(ListUnderCheck& list) {
  return AboutFile(list.name, "cannot read it", [&] { return list.walk.Next(); });
}

bool MovesBytes(Verdict verdict) {
  return verdict == Verdict::Applied || verdict == Verdict::Differs;
}

void WriteCtrlZLine(ListUnderCheck& list) {
  const std::optional<int64_t> line = list.walk.CtrlZLine();
  if (!line) return;
  const int64_t after =
      AboutFile(list.name, "cannot read it", [&] { return list.walk.CountBytesAfterCtrlZ(); });
  if (after <= 0) return;
  WriteMessage("line " + std::to_string(*line) +
               ": a Ctrl-Z ends the list here; the run never reads the " +
               CountOf(after, "byte", "bytes") + " after it");
}

// The entry lines, one for each entry that the run reaches, in its order, each told from the
// target as the entries before it would leave it; what they add up to.
CheckFindings CheckEntries(ListUnderCheck& list, std::optional<ListUnderCheck>& undo,
                           BinaryFile& target, const std::string& target_name) {
  CheckFindings findings;
  findings.with_undo_list = undo.has_value();
  SimulatedTarget simulated(target);
  FolderAdvice advice(list.name);
  const RunHolds holds{target.Identity(), list.walk.Identity()};
  std::optional<int64_t> undo_ended_at;
  int64_t told_without_undo = 0;
  bool run_ends_early = false;
  while (const std::optional<ListEntry> entry = NextEntry(list)) {
    std::optional<ListEntry> undo_entry;
    if (undo && !undo_ended_at) {
      undo_entry = NextEntry(*undo);
      if (!undo_entry) undo_ended_at = entry->line;
    }
    const EntryFinding finding = AboutFile(target_name, "cannot read it", [&] {
      return CheckEntry(*entry, simulated, target.Size(), {undo.has_value(), undo_entry}, holds);
    });
    WriteMessage(EntryLine(*entry, finding));
    findings.tally.Count(finding.verdict, finding.paired);
    if (undo && !undo_entry && MovesBytes(finding.verdict)) ++told_without_undo;
    if (finding.verdict != Verdict::NotANumber && finding.verdict != Verdict::Negative &&
        finding.verdict != Verdict::Unreadable) {
      advice.Note(entry->data_file_name, finding.verdict == Verdict::Missing);
    }
    if (finding.verdict == Verdict::Unreadable) {
      WriteMessage("line " + std::to_string(entry->line) +
                   ": the run would end here; it reads no entry after it");
      run_ends_early = true;
      break;
    }
  }
  if (!run_ends_early) {
    WriteCtrlZLine(list);
    findings.ends_changed =
        AboutFile(target_name, "cannot read it", [&] { return simulated.EndsChanged(); });
  }
  if (told_without_undo > 0) {
    findings.undo_list_short = true;
    WriteMessage(undo->name + ": ends before line " + std::to_string(*undo_ended_at) +
                 " of the list; " + CountOf(told_without_undo, "entry", "entries") +
                 " after it told without it, so the version cannot be promised");
  }
  if (const std::optional<std::string> line = advice.Advice()) WriteMessage(*line);
  return findings;
}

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

// A name relative to the list's folder, as the checksum file spells it.
std::string InListFolder(const PatchSetNames& names, const std::string& name) {
  return name.starts_with(names.list_folder) ? name.substr(names.list_folder.size()) : name;
}

// The files of the set that a list names, relative to its folder: the list and each data file.
std::vector<std::string> FilesNamedBy(const std::string& list_name, std::string_view in_folder) {
  std::vector<std::string> files{std::string(in_folder)};
  ListUnderCheck list{list_name, OpenList(list_name)};
  while (const std::optional<ListEntry> entry = NextEntry(list)) {
    if (!entry->data_file_name.empty()) files.push_back(entry->data_file_name);
  }
  AboutFile(list_name, "cannot close it", [&] { list.walk.Close(); });
  return files;
}

// Verifies the files that the list's checksum file names, and that it names every file of the set
// that the lists name: a line taken out would hide a change. One line for each file that fails;
// whether all passed. A list without a checksum file passes with a line that says so.
bool SetIsWhole(const std::string& list_name, const std::optional<std::string>& undo_name) {
  const PatchSetNames names = NamesForList(list_name, platform::FolderSeparators());
  const std::optional<std::vector<ChecksumEntry>> sums =
      ReadChecksumFileIfPresent(names.checksum_file);
  if (!sums) {
    WriteMessage(names.checksum_file + ": no such file; the set cannot be verified");
    return true;
  }
  bool whole = true;
  std::unordered_set<std::string> summed;  // a made set has tens of thousands of files
  for (const ChecksumEntry& entry : *sums) {
    summed.insert(entry.name);
    const SumVerdict verdict = VerifyEntry(names.list_folder, entry);
    if (verdict == SumVerdict::Matches) continue;
    WriteMessage(entry.name + ": " + std::string(WhatBecameOf(verdict)));
    whole = false;
  }
  std::vector<std::string> named = FilesNamedBy(list_name, names.list_in_folder);
  if (undo_name) {
    const std::vector<std::string> undo_files =
        FilesNamedBy(*undo_name, InListFolder(names, *undo_name));
    named.insert(named.end(), undo_files.begin(), undo_files.end());
  }
  for (const std::string& name : named) {
    if (!summed.insert(name).second) continue;  // summed, or said already
    WriteMessage(name + ": not in " + names.checksum_file);
    whole = false;
  }
  return whole;
}

int CheckTarget(const std::string& target_name, const std::string& list_name,
                const std::optional<std::string>& undo_name, bool with_sums) {
  RequirePresent(target_name, kTargetAbsentLine);
  ListUnderCheck list{list_name, OpenList(list_name)};
  const int64_t declared_size = DeclaredSizeOf(list_name, list.walk);
  std::optional<ListUnderCheck> undo;
  if (undo_name) {
    undo.emplace(ListUnderCheck{*undo_name, OpenList(*undo_name)});
    if (DeclaredSizeOf(*undo_name, undo->walk) != declared_size) {
      RaiseAbout(*undo_name, "declares " + undo->walk.SizeLine() +
                                 " bytes where the list declares " + std::to_string(declared_size) +
                                 "; it does not pair");
    }
  }
  BinaryFile target = OpenTarget(target_name);
  if (with_sums && !SetIsWhole(list_name, undo_name)) {
    WriteMessage("outcome: " + OutcomeWords(Outcome::DamagedPatch));
    return ExitStatusOf(Outcome::DamagedPatch);
  }

  const CheckFindings findings = CheckEntries(list, undo, target, target_name);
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
