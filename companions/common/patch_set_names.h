#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnwick::companions {

// The files of one patch set, all named after its list. The list names its data files relative
// to its own folder, with '/', which both systems accept; a run resolves them from the current
// folder, so it starts in the list's folder.
//
//   out/fix.txt        the list               out/fix.undo.txt   the undo list
//   out/fix/0001.bin   its data files         out/fix.undo/...   the undo list's data files
//   out/fix.sha256     the digests of them all
//
// A list name without an extension gets a folder with ".data" added (out/fix -> out/fix.data/),
// so that folder and list never share a name.
struct PatchSetNames {
  std::string list;
  std::string data_folder;          // as the program opens it, the list's folder included
  std::string data_folder_in_list;  // as the list names it, relative to the list's folder
  std::string undo_list;
  std::string undo_folder;
  std::string undo_folder_in_list;
  std::string list_folder;     // with its trailing separator, empty for the current folder
  std::string checksum_file;   // as the program opens it: same folder, same stem, .sha256
  std::string list_in_folder;  // the list relative to its folder, as the checksum file names it
  std::string undo_list_in_folder;
};

// The names of the set whose list is `list`. `separators` are the bytes that end a folder in a
// name on this system. Raises a NamedFailure for a name that a list line could not carry (a line
// feed, carriage return, Ctrl-Z or byte 0 in the part that the list repeats) or one that names a
// folder (empty, or ending with a separator), or one whose extension is the checksum file's.
PatchSetNames NamesForList(const std::string& list, std::string_view separators);

// The data file of the entry with that number (1, 2, ...): 0001.bin, ..., 9999.bin, 10000.bin.
std::string DataFileName(int64_t entry_number);

// Whether a name in a data folder is one that DataFileName gives.
bool IsDataFileName(std::string_view name);

}  // namespace tarnwick::companions
