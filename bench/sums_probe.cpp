// The benchmark's stand-in for the companions' checksum work, through the very functions that
// tarnwick-make and tarnwick-check call: `write FOLDER NAME...` prints the checksum file of the
// named files (relative to FOLDER, which ends with '/'), as `sha256sum NAME...` would from FOLDER;
// `verify FOLDER SUMS` verifies every file that the checksum file SUMS names and prints one line
// for each that does not match, as `sha256sum -c --quiet SUMS` would. Status 0 when all match, 1
// when one does not, 2 for trouble.

#include <string>
#include <vector>

#include "companions/common/checksum_file.h"
#include "companions/common/companion_process.h"
#include "platform/platform.h"

namespace {

using namespace tarnwick;

void Print(const std::string& text) { platform::WriteStandardOutput(text.data(), text.size()); }

int Write(const std::string& folder, const std::vector<std::string>& names) {
  Print(companions::ChecksumFileText(companions::HashFiles(folder, names)));
  return 0;
}

int Verify(const std::string& folder, const std::string& sums) {
  const auto entries = companions::ReadChecksumFileIfPresent(sums);
  if (!entries) return 2;
  int status = 0;
  for (const companions::ChecksumEntry& entry : *entries) {
    const companions::SumVerdict verdict = companions::VerifyEntry(folder, entry);
    if (verdict == companions::SumVerdict::Matches) continue;
    Print(entry.name + ": " + std::string(companions::WhatBecameOf(verdict)) + "\n");
    status = 1;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  platform::PrepareProcess();
  const std::vector<std::string> arguments = platform::ProgramArguments(argc, argv);
  companions::RunCompanion("sums-probe", 2, [&] {
    if (arguments.size() >= 2 && arguments[0] == "write") {
      return Write(arguments[1], {arguments.begin() + 2, arguments.end()});
    }
    if (arguments.size() == 3 && arguments[0] == "verify") {
      return Verify(arguments[1], arguments[2]);
    }
    Print("usage: sums-probe write FOLDER NAME... | sums-probe verify FOLDER SUMS\n");
    return 2;
  });
}
