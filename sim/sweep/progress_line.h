// A progress line for long work, redrawn in place on a terminal: runs done, runs per second
// and the time left. When the stream is not a terminal (a batch job's log), a line per
// finished run instead: "run 17: ok (5 of 40 flown)".
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <mutex>
#include <string>
#include <string_view>

namespace sim::cli {

class ProgressLine {
 public:
  // `enabled` is whether the stream is a terminal.
  ProgressLine(std::ostream& out, bool enabled, std::size_t total);
  void show(std::size_t done);
  // A run has ended with `status`; safe to call from any thread.
  void ranOne(std::uint64_t run, std::string_view status);
  void finish();  // clears the line

 private:
  std::ostream& out_;
  bool enabled_;
  std::size_t total_;
  std::mutex logging_;
  std::size_t logged_ = 0;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// "  120/1000 runs   45.2 runs/s   0:19 left".
std::string progressText(std::size_t done, std::size_t total, double elapsed_s);

// True when standard output is a terminal.
bool stdoutIsTerminal();

}  // namespace sim::cli
