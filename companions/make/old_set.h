#pragma once

#include "companions/common/patch_set_names.h"

namespace tarnwick::companions {

// Makes room for a new patch set under `names`: the two lists and the two folders.
//
// Without `force` any of them that exists is refused. With `force` an old set is removed, but
// only what tarnwick-make writes: a list that is a file, a folder that holds nothing but data
// files (0001.bin, ...). Anything else in the way (a folder where a list goes, a file where a
// folder goes, a folder that holds other names) is refused even then. Before anything is
// removed, each file to go is opened for exclusive use, so that one that is held (ORIGINAL or
// MODIFIED under another name among them) is refused with the set still whole. Raises a
// NamedFailure about the first name in the way.
void ClearWayForSet(const PatchSetNames& names, bool force);

}  // namespace tarnwick::companions
