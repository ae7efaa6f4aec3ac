// A progress line for long work, redrawn in place on a terminal: runs done, runs per second
// and the time left. Silent when the stream is not a terminal.
#pragma once

#include <chrono>
#include <cstddef>
#include <iosfwd>
#include <string>

namespace sim::cli {

class ProgressLine {
 public:
  // `enabled` is whether the stream is a terminal.
  ProgressLine(std::ostream& out, bool enabled, std::size_t total);
  void show(std::size_t done);
  void finish();  // clears the line

 private:
  std::ostream& out_;
  bool enabled_;
  std::size_t total_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// "  120/1000 runs   45.2 runs/s   0:19 left".
std::string progressText(std::size_t done, std::size_t total, double elapsed_s);

// True when standard output is a terminal.
bool stdoutIsTerminal();

}  // namespace sim::cli
