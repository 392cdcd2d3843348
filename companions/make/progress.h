#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnwick::companions {

// Work at least this long (in bytes of each file) shows its progress.
constexpr int64_t kLongWork = 64 * 1024 * 1024;

// Whether work of `total` bytes shows a progress line: only where standard error is a terminal,
// which someone watches, and only for long work.
bool ShowsProgress(bool standard_error_is_terminal, int64_t total);

// "PROGRAM: DOING 45% (460 of 1024 MiB)".
std::string ProgressText(std::string_view program, std::string_view doing, int64_t done,
                         int64_t total);

// A line on standard error that shows how far long work has come, rewritten in place at each
// whole percent, and wiped when the work ends so that later messages stand on a clean line.
class ProgressLine {
 public:
  ProgressLine(std::string_view program, std::string_view doing, int64_t total);
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  ~ProgressLine() { Wipe(); }

  void Update(int64_t done);
  void Wipe();

 private:
  void Show(const std::string& text);

  std::string program_;
  std::string doing_;
  int64_t total_;
  bool shown_;
  int64_t percent_ = -1;
  size_t width_ = 0;
};

}  // namespace tarnwick::companions
