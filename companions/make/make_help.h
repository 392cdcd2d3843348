#pragma once

namespace tarnwick::companions {

// tarnwick-make's help on standard output.
void WriteMakeHelp();

}  // namespace tarnwick::companions
