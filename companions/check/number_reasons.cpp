#include "companions/check/number_reasons.h"

#include "patchlist/int64_field.h"

namespace tarnwick::companions {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsDecimalDigits(std::string_view text) {
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

std::string WhyNotANumber(std::string_view text) {
  if (text.empty()) return "the line is empty";
  size_t end = text.size();
  while (end > 0 && IsBlank(text[end - 1])) --end;
  if (end == 0) return "the line holds only blanks";
  size_t start = 0;
  while (IsBlank(text[start])) ++start;
  const std::string_view core = text.substr(start, end - start);
  // Spaces may stand before the number and nothing may follow it: the blanks are the reason when
  // the text without them is a number.
  if (NumberOrNone(core)) {
    const bool tab_before = text.substr(0, start).find('\t') != std::string_view::npos;
    const bool blank_after = end < text.size();
    if (tab_before && blank_after) return "a tab before the number and a blank after it";
    if (tab_before) return "a tab before the number";
    return "a blank after the number";
  }
  if (IsDecimalDigits(core)) return "outside the signed 64-bit range";
  return "";
}

}  // namespace tarnwick::companions
