#pragma once

#include <string>
#include <vector>

namespace tarnwick::companions {

// tarnwick-make with its arguments: the help, the version, or a patch set made from ORIGINAL
// and MODIFIED and checked. Gives the exit status, 0 when the set is made; raises a failure for
// everything that stops it, with nothing of the new set left behind.
int RunMake(const std::vector<std::string>& arguments);

}  // namespace tarnwick::companions
