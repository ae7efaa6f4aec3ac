/*
 * Reports progress in one of two ways, chosen once by enabled_: show() redraws a single line on a
 * terminal, ranOne() appends a line per run to a log, and each does nothing in the other's mode.
 */
#include "sim/sweep/progress_line.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <ostream>

namespace sim::cli {

ProgressLine::ProgressLine(std::ostream& out, bool enabled, std::size_t total)
    : out_(out), enabled_(enabled), total_(total) {}

void ProgressLine::show(std::size_t done) {
  if (!enabled_) return;
  const double elapsed_s =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  // The erase after the text removes the tail of a longer line drawn before.
  out_ << '\r' << progressText(done, total_, elapsed_s) << "\x1b[K" << std::flush;
}

void ProgressLine::ranOne(std::uint64_t run, std::string_view status) {
  if (enabled_) return;
  const std::lock_guard lock(logging_);
  ++logged_;
  out_ << "run " << run << ": " << status << " (" << logged_ << " of " << total_ << " flown)\n"
       << std::flush;
}

void ProgressLine::finish() {
  if (enabled_) out_ << "\r\x1b[K" << std::flush;
}

std::string progressText(std::size_t done, std::size_t total, double elapsed_s) {
  const double rate = elapsed_s > 0 ? static_cast<double>(done) / elapsed_s : 0;
  char left[32] = "--:--";
  // done must not exceed total, as the difference is unsigned. With 30 of 210 runs done in 15 s
  // the rate is 2, and 180 / 2 = 90 s prints as 1:30.
  if (rate > 0) {
    const long seconds = std::lround(static_cast<double>(total - done) / rate);
    std::snprintf(left, sizeof left, "%ld:%02ld", seconds / 60, seconds % 60);
  }
  char line[128];
  std::snprintf(line, sizeof line, "%zu/%zu runs   %.1f runs/s   %s left", done, total, rate, left);
  return line;
}

bool stdoutIsTerminal() {
  return isatty(STDOUT_FILENO) == 1;
}

}  // namespace sim::cli
