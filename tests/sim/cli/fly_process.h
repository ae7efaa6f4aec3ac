// Runs the built nerova-sim as a separate process, as a user does, and reads what it wrote.
#pragma once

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

// Runs `nerova-sim fly <args...>` and waits for it.
ProcessResult runFlyCommand(const std::vector<std::string>& args);

// The value of `key` in a one-line JSON object of plain values, as written: a string without
// its quotes and escapes resolved, a number, true, false or null. Empty when the key is missing.
std::string jsonValue(std::string_view line, std::string_view key);
// The value of `key` as a number; NaN when it is missing or not a number.
double jsonNumberValue(std::string_view line, std::string_view key);

}  // namespace test
