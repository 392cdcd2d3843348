/*
 * Both functions turn the system's form of the arguments into the same word list, with the first
 * item, the program's name, left out.
 */
#include "platform/command_line.h"

namespace tarnwick::platform {
namespace {

bool IsSeparator(char byte) {
  const auto code = static_cast<unsigned char>(byte);
  return code >= 1 && code <= 32;
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view raw) {
  raw = raw.substr(0, raw.find('\0'));
  std::vector<std::string> words;
  std::string word;
  bool quoted = false;
  for (const char byte : raw) {
    if (byte == '"') {
      // Quote bytes never enter a word: a"b c"d is the single word ab cd, and a lone pair of
      // quotes adds nothing.
      quoted = !quoted;
    } else if (!quoted && IsSeparator(byte)) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += byte;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  // The first word is the program's name, quoted or not.
  if (!words.empty()) words.erase(words.begin());
  return words;
}

std::vector<std::string> ArgumentsFromList(int count, const char* const* values) {
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) {
    if (values[i][0] != '\0') arguments.emplace_back(values[i]);
  }
  return arguments;
}

}  // namespace tarnwick::platform
