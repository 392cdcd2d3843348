#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick::companions {

// The number on a size or offset line as the run takes it (ParseInt64Field), none where the run
// finds no number.
std::optional<int64_t> NumberOnLine(std::string_view text);

// Why the run finds no number on a line that NumberOnLine refuses, in a few words ("the line is
// empty", "a blank after the number", "a tab before the number", "outside the signed 64-bit
// range"); empty where the text is simply no number, such as a name.
std::string WhyNotANumber(std::string_view text);

}  // namespace tarnwick::companions
