#pragma once

namespace tarnwick::companions {

// tarnwick-check's help on standard output.
void WriteCheckHelp();

}  // namespace tarnwick::companions
