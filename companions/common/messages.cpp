/*
 * Builds the text that users see for failures: NamedFailure puts the file name before its reason,
 * the message functions turn error codes into words, Quoted makes any bytes readable, and CountOf
 * picks the singular or plural word.
 */
#include "companions/common/messages.h"

#include "platform/platform.h"

namespace tarnwick::companions {

NamedFailure::NamedFailure(std::string name, std::string reason, const void* location)
    : Failure("NamedFailure", name + ": " + reason, location),
      name_(std::move(name)),
      reason_(std::move(reason)) {}

void RaiseAbout(const std::string& name, const std::string& reason) {
  throw NamedFailure(name, reason, CallerLocation());
}

std::string SystemMessage(int32_t code) {
  // The text channels' own codes are not system errors, so the system's table is not asked for
  // them.
  if (code == kInputChannelNotOpen || code == kOutputChannelNotOpen) return IoFailureMessage(code);
  return platform::SystemErrorText(code);
}

std::string FileErrorMessage(int32_t code) {
  if (platform::IsHeldElsewhere(code)) return "held by another program: " + SystemMessage(code);
  return SystemMessage(code);
}

void WriteErrorLine(std::string_view program, std::string_view text) {
  std::string line(program);
  line.append(": ");
  line.append(text);
  line.append("\r\n");
  platform::WriteStandardError(line.data(), line.size());
}

std::string Quoted(std::string_view bytes) {
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  std::string shown = "\"";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      shown += '\\';
      shown += c;
    } else if (c == '\t') {
      shown += "\\t";
    } else if (byte < 32 || byte == 127) {
      shown += "\\x";
      shown += kHexDigits[byte >> 4];
      shown += kHexDigits[byte & 15];
    } else {
      shown += c;
    }
  }
  shown += '"';
  return shown;
}

std::string CountOf(int64_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

}  // namespace tarnwick::companions
