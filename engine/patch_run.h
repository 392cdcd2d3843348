#pragma once

#include <string>
#include <string_view>

#include "engine/patch_mode.h"

namespace tarnwick {

// The lines that a run writes about the whole run, spelled here once: RunPatch writes them, and a
// program that tells what a run would do quotes them.
inline constexpr std::string_view kListOpenErrorLine = "TXT file open error!";
inline constexpr std::string_view kTargetOpenErrorLine = "Target file open error!";
inline constexpr std::string_view kSizeMismatchLine =
    "Size of target file is different from size described in TXT!";
inline constexpr std::string_view kFatalErrorLine = "FATAL ERROR!";
inline constexpr std::string_view kWrongPatchLine = "Wrong patch.";
inline constexpr std::string_view kSuccessLine = "Successfully patched!";

// The patch run over one target: reads the declared size, opens the target with the mode's
// access, refuses a target of another size, applies the entries one by one as they are read, and
// ends with "Wrong patch." or "Successfully patched!". Four guards turn failures into the run's
// own lines; a failure outside them (reading an entry's lines, the summary, closing the list)
// is raised to the caller. Entries applied before a failure stay applied.
void RunPatch(const std::string& target_name, const std::string& list_name, PatchMode mode);

}  // namespace tarnwick
