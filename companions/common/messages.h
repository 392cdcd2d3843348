#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "base/failure.h"

namespace tarnwick::companions {

// A failure about one named file or folder; shown as "PROGRAM: NAME: reason".
class NamedFailure : public Failure {
 public:
  NamedFailure(std::string name, std::string reason, const void* location);
  const std::string& name() const { return name_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string name_;
  std::string reason_;
};

[[noreturn]] void RaiseAbout(const std::string& name, const std::string& reason);

// What an error code means to the user: the system's own words for a system error ("Read-only
// file system"), the fixed message for the text channels' own codes.
std::string SystemMessage(int32_t code);

// What the error of a file's open or transfer means to the user: "held by another program" first
// where another holder keeps the file (a run holds its files for exclusive use), then the
// system's words.
std::string FileErrorMessage(int32_t code);

// Runs `step`; an IoFailure it raises comes out as a NamedFailure about `name`, whose reason is
// `doing` followed by what the error means ("cannot open it: No such file or directory").
template <typename Step>
decltype(auto) AboutFile(const std::string& name, std::string_view doing, Step&& step) {
  try {
    return std::forward<Step>(step)();
  } catch (const IoFailure& failure) {
    RaiseAbout(name, std::string(doing) + ": " + FileErrorMessage(failure.code()));
  }
}

// One line on standard error: "PROGRAM: TEXT" and the line end that every line of Tarnwick
// carries. One write whose result is ignored: there is nowhere else to say it.
void WriteErrorLine(std::string_view program, std::string_view text);

// The bytes between double quotes, as a reader can tell them apart: a quote and a backslash
// after a backslash, a tab as \t, other control bytes and DEL as \xNN; other bytes as they are.
std::string Quoted(std::string_view bytes);

// The count and the word that goes with it: "1 byte", "2 bytes", "0 entries".
std::string CountOf(int64_t n, std::string_view one, std::string_view many);

}  // namespace tarnwick::companions
