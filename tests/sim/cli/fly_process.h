// Runs the built nerova-sim as a separate process, as a user does, and reads what it wrote.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/scratch_files.h"

namespace test {

struct ProcessResult {
  int exitCode = -1;  // -1 when the process did not exit normally
  std::string out;
  std::string err;
};

// Where the command's stdout goes (captured, into a file the test names, or closed), and a
// file it gets open for appending as descriptor 3.
struct Descriptors {
  std::string stdoutPath;  // empty: captured into ProcessResult::out
  bool stdoutClosed = false;
  std::string appendedAs3;  // empty: none
};

// Runs `nerova-sim <words...>` and waits for it.
ProcessResult runCommand(const std::vector<std::string>& words,
                         const Descriptors& descriptors = {});
// Runs `nerova-sim fly <args...>` and waits for it.
ProcessResult runFlyCommand(const std::vector<std::string>& args);

// A command started and not yet waited for; its stdout and stderr go to files in `capture`.
class RunningCommand {
 public:
  explicit RunningCommand(const std::vector<std::string>& words);
  ~RunningCommand();  // kills the process if it was not waited for
  RunningCommand(const RunningCommand&) = delete;
  RunningCommand& operator=(const RunningCommand&) = delete;

  pid_t pid() const { return pid_; }
  ProcessResult wait();

 private:
  ScratchDir capture_;
  pid_t pid_ = -1;
};

// The value of `key` in a one-line JSON object of plain values, as written: a string without
// its quotes and escapes resolved, a number, true, false or null. Empty when the key is missing.
std::string jsonValue(std::string_view line, std::string_view key);
// The value of `key` as a number; NaN when it is missing or not a number.
double jsonNumberValue(std::string_view line, std::string_view key);

}  // namespace test
