#pragma once

#include <span>

namespace tarnwick::companions {

// The lines of tarnwick-check's help, without their line ends.
std::span<const char* const> CheckHelpLines();

// tarnwick-check's help on standard output.
void WriteCheckHelp();

}  // namespace tarnwick::companions
