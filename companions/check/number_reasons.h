#pragma once

#include <string>
#include <string_view>

namespace tarnwick::companions {

// Why the run finds no number on a line that it refuses, in a few words ("the line is empty", "a
// blank after the number", "a tab before the number", "outside the signed 64-bit range"); empty
// where the text is simply no number, such as a name.
std::string WhyNotANumber(std::string_view text);

}  // namespace tarnwick::companions
