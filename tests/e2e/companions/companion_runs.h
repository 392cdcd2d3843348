#pragma once

// Runs of tarnwick-make, tarnwick-check and tarnwick as separate processes, and the files they
// work on, for the companion programs' end-to-end rows.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace tarnwick::e2e {

// The built tarnwick-make and tarnwick-check; with the Windows program under test
// (TARNWICK_E2E_PROGRAM naming Tarnwick.exe), tarnwick-make.exe and tarnwick-check.exe beside it.
std::string MakeProgramPath();
std::string CheckProgramPath();

// Runs the program with the arguments in `folder` (relative to the scratch folder, empty for
// the scratch folder itself).
Outcome RunMake(const Scratch& scratch, const std::vector<std::string>& arguments,
                const std::string& folder = "");
Outcome RunCheck(const Scratch& scratch, const std::vector<std::string>& arguments,
                 const std::string& folder = "");
Outcome RunTarnwick(const Scratch& scratch, const std::vector<std::string>& arguments,
                    const std::string& folder = "");

// The calls that a run of tarnwick-check with the arguments in `folder` (as RunCheck) makes on
// files, as strace shows them (one line each): opens, reads, writes, copies, folder changes.
// The check must end with exit status 1.
std::vector<std::string> TracedFileCalls(const Scratch& scratch,
                                         const std::vector<std::string>& arguments,
                                         const std::string& folder = "");

// The last line of a program's output.
std::string LastLine(const std::string& text);

// A file of `size` bytes that holds only `bytes` at their offsets and holes elsewhere, so that a
// file over 4 GiB takes no room.
void WriteSparse(const std::string& name, int64_t size,
                 const std::map<int64_t, std::string>& bytes);

// n bytes of the file from the offset.
std::string ReadAt(const std::string& name, int64_t offset, size_t n);

// The names below the folder (relative to it, with '/'), each file with its size, the folders
// with -1 and anything else (a symbolic link, never followed; a FIFO) with -2: what a run left
// behind.
std::map<std::string, int64_t> FolderContents(const std::string& folder);

// Every name below the scratch folder with its bytes, but those under logs/ (where a fault build
// keeps its log); a folder as "<folder>", anything else that is not a file (a link, never
// followed) as "<other>": the whole state that a run may change.
using Snapshot = std::map<std::string, std::string>;
Snapshot TakeSnapshot(const Scratch& scratch);

}  // namespace tarnwick::e2e
