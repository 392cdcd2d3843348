#include "companions/check/check_program.h"

#include <optional>

#include "base/console.h"
#include "base/file_presence.h"
#include "companions/check/check_help.h"
#include "companions/common/command_line.h"
#include "companions/common/companion_process.h"
#include "companions/check/entry_check.h"
#include "companions/check/list_tail.h"
#include "companions/common/messages.h"
#include "companions/common/offset_reading.h"
#include "engine/binary_file.h"

namespace tarnwick::companions {
namespace {

constexpr std::string_view kProgram = "tarnwick-check";

void RequirePresent(const std::string& name, std::string_view run_says) {
  if (!FileIsPresent(name)) {
    RaiseAbout(name, "no such file; the run would say \"" + std::string(run_says) + "\"");
  }
}

// A list opened and its size line read, as the run's first step does.
PatchListWalk OpenList(const std::string& list) {
  RequirePresent(list, "TXT file error! Execute without arguments for help.");
  return AboutFile(list, "cannot read it; the run would say \"TXT file open error!\"",
                   [&] { return PatchListWalk(list); });
}

int64_t DeclaredSizeOf(const std::string& list, const PatchListWalk& walk) {
  if (!walk.DeclaredSize()) {
    const std::string why = WhyNotANumber(walk.SizeLine());
    RaiseAbout(list, "line 1 " + Quoted(walk.SizeLine()) + " is not a number" +
                         (why.empty() ? "" : " (" + why + ")") +
                         "; the run would say \"TXT file open error!\"");
  }
  return *walk.DeclaredSize();
}

std::optional<ListEntry> NextEntry(const std::string& list, PatchListWalk& walk) {
  return AboutFile(list, "cannot read it", [&] { return walk.Next(); });
}

// The entry lines, one for each entry of the list; the verdicts counted.
VerdictTally CheckEntries(const std::string& list, PatchListWalk& walk,
                          const std::optional<std::string>& undo_list,
                          std::optional<PatchListWalk>& undo_walk, BinaryFile& target,
                          const std::string& target_name) {
  VerdictTally tally;
  std::optional<ListEntry> undo_entry;
  while (const std::optional<ListEntry> entry = NextEntry(list, walk)) {
    if (undo_walk) undo_entry = NextEntry(*undo_list, *undo_walk);
    const EntryFinding finding = AboutFile(target_name, "cannot read it", [&] {
      return CheckEntry(*entry, target, target.Size(), {undo_walk.has_value(), undo_entry});
    });
    WriteMessage(EntryLine(*entry, finding));
    tally.Count(finding.verdict);
  }
  if (undo_walk) {
    if (const std::optional<ListEntry> extra = NextEntry(*undo_list, *undo_walk)) {
      WriteMessage(*undo_list + ", line " + std::to_string(extra->line) +
                   ": an entry beyond the list's last; the undo list does not pair");
      tally.Count(Verdict::UndoUnpaired);
    }
  }
  return tally;
}

void WriteCtrlZLine(const std::string& list) {
  if (const std::optional<ListCutShort> cut = FindCtrlZ(list)) {
    WriteMessage("line " + std::to_string(cut->line) +
                 ": a Ctrl-Z ends the list here; the run never reads the " +
                 CountOf(cut->bytes_after, "byte", "bytes") + " after it");
  }
}

void WriteSizeLine(int64_t target_size, int64_t declared_size) {
  if (target_size == declared_size) {
    WriteMessage("target: " + CountOf(target_size, "byte", "bytes") + ", as the list declares");
    return;
  }
  WriteMessage("target: " + CountOf(target_size, "byte", "bytes") + ", but the list declares " +
               std::to_string(declared_size) +
               "; the run would say \"Size of target file is different from size described in "
               "TXT!\"");
}

int CheckTarget(const std::string& target_name, const std::string& list,
                const std::optional<std::string>& undo_list) {
  RequirePresent(target_name, "Target file error! Execute without arguments for help.");
  PatchListWalk walk = OpenList(list);
  const int64_t declared_size = DeclaredSizeOf(list, walk);
  std::optional<PatchListWalk> undo_walk;
  if (undo_list) {
    undo_walk.emplace(OpenList(*undo_list));
    if (DeclaredSizeOf(*undo_list, *undo_walk) != declared_size) {
      RaiseAbout(*undo_list, "declares " + undo_walk->SizeLine() +
                                 " bytes where the list declares " + std::to_string(declared_size) +
                                 "; it does not pair");
    }
  }
  BinaryFile target = AboutFile(target_name, "cannot open it for reading",
                                [&] { return BinaryFile::OpenForReading(target_name); });

  const VerdictTally tally = CheckEntries(list, walk, undo_list, undo_walk, target, target_name);
  AboutFile(list, "cannot close it", [&] { walk.Close(); });
  if (undo_walk) AboutFile(*undo_list, "cannot close it", [&] { undo_walk->Close(); });
  WriteCtrlZLine(list);
  WriteSizeLine(target.Size(), declared_size);

  const Outcome outcome = target.Size() == declared_size
                              ? JudgeEntries(tally, undo_list.has_value())
                              : Outcome::SizeMismatch;
  WriteMessage("outcome: " + std::string(OutcomeWords(outcome)));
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
  return CheckTarget(line.operands[0], line.operands[1], undo_list);
}

}  // namespace tarnwick::companions
