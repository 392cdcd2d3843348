/*
 * Builds and redraws a one-line progress report on standard error for long work. ProgressLine
 * decides at construction whether to show anything. It redraws only when the whole percent
 * changes, and it pads and wipes by the widest text it has written.
 */
#include "companions/make/progress.h"

#include <algorithm>
#include <limits>

#include "platform/platform.h"

namespace tarnwick::companions {
namespace {

constexpr int64_t kMiB = 1024 * 1024;

int64_t PercentOf(int64_t done, int64_t total) {
  // No work to do counts as all done.
  if (total <= 0) return 100;
  // Divided first where done * 100 could overflow.
  if (total > std::numeric_limits<int64_t>::max() / 100) return done / (total / 100);
  return done * 100 / total;
}

}  // namespace

bool ShowsProgress(bool standard_error_is_terminal, int64_t total) {
  return standard_error_is_terminal && total >= kLongWork;
}

std::string ProgressText(std::string_view program, std::string_view doing, int64_t done,
                         int64_t total) {
  // MiB are whole and rounded down: 512 MiB done of 1024 gives "50% (512 of 1024 MiB)".
  return std::string(program) + ": " + std::string(doing) + " " +
         std::to_string(PercentOf(done, total)) + "% (" + std::to_string(done / kMiB) + " of " +
         std::to_string(total / kMiB) + " MiB)";
}

ProgressLine::ProgressLine(std::string_view program, std::string_view doing, int64_t total)
    : program_(program),
      doing_(doing),
      total_(total),
      shown_(ShowsProgress(platform::StandardErrorIsTerminal(), total)) {}

void ProgressLine::Update(int64_t done) {
  if (!shown_) return;
  const int64_t percent = PercentOf(done, total_);
  // Updates that stay within one whole percent write nothing.
  if (percent == percent_) return;
  percent_ = percent;
  Show(ProgressText(program_, doing_, done, total_));
}

void ProgressLine::Wipe() {
  if (width_ == 0) return;
  Show(std::string(width_, ' '));
  platform::WriteStandardError("\r", 1);
  // Resetting the width makes a second Wipe, such as the destructor's after an explicit one, write
  // nothing.
  width_ = 0;
}

// A carriage return takes the cursor back to the start of the line; blanks cover what a longer
// earlier text left.
void ProgressLine::Show(const std::string& text) {
  std::string line = "\r" + text;
  // After a 40-character text, a 38-character one gets two blanks to cover the old tail.
  if (text.size() < width_) line.append(width_ - text.size(), ' ');
  width_ = std::max(width_, text.size());
  platform::WriteStandardError(line.data(), line.size());
}

}  // namespace tarnwick::companions
