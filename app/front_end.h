#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// The lines for a target or a patch list that is not present, spelled here once: the front end
// writes them, and a program that tells what a run would do quotes them.
inline constexpr std::string_view kTargetAbsentLine =
    "Target file error! Execute without arguments for help.";
inline constexpr std::string_view kListAbsentLine =
    "TXT file error! Execute without arguments for help.";

// The program's work for its arguments: the help screen and its pause when there are none;
// otherwise the checks of the target and the patch list, then the patch run. Returns at each of
// its endings; failures that nothing caught are raised to the caller.
void RunFrontEnd(const std::vector<std::string>& arguments);

}  // namespace tarnwick
