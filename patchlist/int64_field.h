#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/failure.h"

namespace tarnwick {

// A text that is not a number of the patch list's syntax.
class ConversionFailure : public Failure {
 public:
  explicit ConversionFailure(std::string_view text, const void* location);
};

// The signed 64-bit number of a size or offset line. Leading spaces, one sign, then decimal
// digits, or hexadecimal ones after $, x, X, 0x or 0X. Decimal is exact within the signed 64-bit
// range; hexadecimal takes up to 16 significant digits as a two's-complement pattern, which a
// minus sign negates. Nothing may follow the digits; a byte 0 ends the text. Raises
// ConversionFailure for any other text.
int64_t ParseInt64Field(std::string_view text);

// The number of a line, or none where ParseInt64Field would refuse it or fail in any other way.
// Never raises.
std::optional<int64_t> NumberOrNone(std::string_view text) noexcept;

// The offset of an entry whose line is no number: the entry is skipped without a word, as one
// with any other negative offset.
constexpr int64_t kSkippedOffset = -1;

// The offset that a run takes from an entry's offset line: its number, or kSkippedOffset.
// Never raises.
int64_t ParseOffsetOrSkip(std::string_view offset_line) noexcept;

}  // namespace tarnwick
