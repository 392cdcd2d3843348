#pragma once

#include <string>
#include <vector>

namespace tarnwick::companions {

// tarnwick-check with its arguments: the help, the version, or the check of a target against a
// list and, optionally, its undo list. Gives the exit status: 0 when a run would change nothing,
// 1 when it would still change something, 2 on trouble (raised failures are trouble too).
int RunCheck(const std::vector<std::string>& arguments);

}  // namespace tarnwick::companions
