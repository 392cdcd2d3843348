#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "companions/common/patch_set_names.h"
#include "engine/binary_file.h"
#include "platform/platform.h"

namespace tarnwick::companions {

// The two files a patch set was made from, with the names that messages give them.
struct MadeFrom {
  BinaryFile& original;
  const std::string& original_name;
  BinaryFile& modified;
  const std::string& modified_name;
};

// Reads a written set back as a run reads it (the lists through the patch list reader and its
// number syntax, each name as the list line gives it, from the list's folder) and checks it
// against both files: both lists declare the files' size and hold `entries` entries, in order,
// at the same offsets and under the names the writer gives; every data file holds the modified
// file's bytes at its offset and every undo data file the original's (the undo list only where
// `with_undo`). Raises a NamedFailure about the list at the first thing that does not hold.
//
// Gives the digests of the data files from the bytes that it read back and approved, so that the
// checksum file needs no third read of them.
struct DataFileDigests {
  std::vector<platform::Sha256Digest> of_list;       // of data file 1, 2, ...
  std::vector<platform::Sha256Digest> of_undo_list;  // empty without `with_undo`
};
DataFileDigests VerifyPatchSet(const PatchSetNames& names, const MadeFrom& files, int64_t entries,
                               bool with_undo);

}  // namespace tarnwick::companions
