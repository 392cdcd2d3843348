// The checksum file against coreutils' sha256sum, run in a scratch folder: what is written here,
// sha256sum -c verifies; what sha256sum writes, is read here to the same entries.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "companions/common/checksum_file.h"
#include "platform/testing/process.h"
#include "tests/support/distinct_bytes.h"
#include "tests/support/scratch_folder.h"

namespace tarnwick::companions {
namespace {

using platform_testing::ChildProcess;
using platform_testing::Outcome;
using test_support::ScratchFolder;

constexpr char kSha256sum[] = "/usr/bin/sha256sum";

Outcome RunSha256sum(const ScratchFolder& scratch, const std::vector<std::string>& arguments) {
  platform_testing::Run run;
  run.arguments = arguments;
  run.working_folder = (scratch.path() / "out").string();
  return ChildProcess(kSha256sum, scratch.path(), run).Wait();
}

// A set as the make writes it, and files whose names sha256sum writes in its escaped form.
const std::vector<std::string> kFiles = {"fix.txt",      "fix/0001.bin",      "fix/0002.bin",
                                         "fix.undo.txt", "fix.undo/0001.bin", "fix.undo/0002.bin",
                                         "a\\b.bin",     " blank first.bin"};

void WriteSet(const ScratchFolder& scratch) {
  unsigned seed = 0;
  for (const std::string& name : kFiles) {
    scratch.Write("out/" + name, test_support::DistinctBytes(1000 * seed, seed));
    ++seed;
  }
}

TEST(ChecksumFileAndSha256sum, Sha256sumVerifiesWhatIsWrittenHere) {
  const ScratchFolder scratch;
  WriteSet(scratch);
  const std::string text = ChecksumFileText(HashFiles(scratch / "out/", kFiles));
  scratch.Write("out/fix.sha256", text);
  const Outcome passed = RunSha256sum(scratch, {"-c", "--strict", "fix.sha256"});
  EXPECT_EQ(passed.exit_status, 0) << passed.output << passed.error;
  EXPECT_EQ(passed.error, "");

  // CR LF line ends pass too: one reason the reader here takes them.
  std::string crlf;
  for (const char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  scratch.Write("out/fix.sha256", crlf);
  EXPECT_EQ(RunSha256sum(scratch, {"-c", "--strict", "fix.sha256"}).exit_status, 0);

  scratch.Write("out/fix.sha256", text);
  scratch.Write("out/fix/0002.bin", "other bytes");
  const Outcome failed = RunSha256sum(scratch, {"-c", "--quiet", "fix.sha256"});
  EXPECT_EQ(failed.exit_status, 1);
  EXPECT_EQ(failed.output, "fix/0002.bin: FAILED\n");
}

TEST(ChecksumFileAndSha256sum, WhatSha256sumWritesReadsToTheSameEntries) {
  const ScratchFolder scratch;
  WriteSet(scratch);
  const std::vector<ChecksumEntry> entries = HashFiles(scratch / "out/", kFiles);
  for (const char* mode : {"--text", "--binary"}) {
    std::vector<std::string> arguments = {mode};
    arguments.insert(arguments.end(), kFiles.begin(), kFiles.end());
    const Outcome written = RunSha256sum(scratch, arguments);
    ASSERT_EQ(written.exit_status, 0) << written.error;
    EXPECT_EQ(ParseChecksumFile(written.output, "fix.sha256"), entries) << mode;
    if (std::string(mode) == "--text") {
      EXPECT_EQ(written.output, ChecksumFileText(entries));
    }
  }
}

}  // namespace
}  // namespace tarnwick::companions
