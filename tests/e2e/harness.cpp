#include "tests/e2e/harness.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tarnwick::e2e {
namespace fs = std::filesystem;

std::string ProgramPath() { return TARNWICK_PROGRAM; }

Outcome RunProgram(const Scratch& scratch, const Run& run) {
  return StartedProgram(scratch, run).Wait();
}

StartedProgram::StartedProgram(const Scratch& scratch, const Run& run)
    : ChildProcess(run.program.empty() ? ProgramPath() : run.program, scratch.path(), run) {}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string HelpScreen() {
  return Lines({
      "",
      "Patches any file. To create a patch data, you must define a text document with structure "
      "like this:",
      "",
      "{Size of target file}",
      "{First offset for patch}",
      "{First filename} (with actually data to be written on <First offset>)",
      "{Second offset}",
      "{Second filename}",
      ". . .",
      "",
      "It means that Tarnwick will read that TXT and write all indicated files to target file "
      "with specified offsets.",
      "If any (<offset>+size of <filename>) exceeds <size of target file> than that action is "
      "ignored.",
      "Also if <filename> does not exists. But reading error may terminate program!",
      "If <size of target file> is different from real size of patching file, than all operation "
      "are aborted.",
      "Usage: Just drag-and-drop target file to this program! In this case TXT will be "
      "interpreted as (<Tarnwick real filename>+.txt)",
      "But if you wish to change name of list, you must use second command line parameter:",
      "Tarnwick.exe <Target file> <TXT list file>",
      "If you specify any third parameter, patch will be <reverse> and will write to its files "
      "rather then read from.",
  });
}

std::string CopyProgram(const Scratch& scratch, const std::string& name) {
  const fs::path full = scratch.path() / name;
  fs::create_directories(full.parent_path());
  fs::copy_file(ProgramPath(), full, fs::copy_options::overwrite_existing);
  fs::permissions(full, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  return full.string();
}

BlockFillingRun WriteBlockFillingRun(const Scratch& scratch) {
  BlockFillingRun run = {std::string(300, 'T'), "300\n"};
  for (int offset = 0; offset < 16; offset += 2) run.list += std::to_string(offset) + "\nfix.bin\n";
  scratch.Write("target.dat", run.target);
  scratch.Write("list.txt", run.list);
  scratch.Write("fix.bin", "AB");
  return run;
}

void ExpectUnchangedOutside(const std::string& before, const std::string& after,
                            const std::vector<ByteRange>& ranges) {
  EXPECT_EQ(after.size(), before.size()) << "the file's length changed";
  const size_t common = std::min(before.size(), after.size());
  for (size_t i = 0; i < common; ++i) {
    const auto position = static_cast<int64_t>(i);
    const bool inside = std::any_of(ranges.begin(), ranges.end(), [&](const ByteRange& range) {
      return position >= range.offset && position - range.offset < range.length;
    });
    if (!inside && before[i] != after[i]) {
      ADD_FAILURE() << "byte " << i << " outside the patched ranges changed";
      return;
    }
  }
}

}  // namespace tarnwick::e2e
