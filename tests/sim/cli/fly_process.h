// Runs the built nerova-sim as a separate process, as a user does, and reads what it wrote.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace test {

struct ProcessResult {
  int exitCode = -1;  // -1 when the process did not exit normally
  std::string out;
  std::string err;
};

// Runs `nerova-sim fly <args...>` and waits for it.
ProcessResult runFlyCommand(const std::vector<std::string>& args);

// A fresh folder under the test's temporary folder, removed with everything in it.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string operator/(std::string_view name) const { return (path_ / name).string(); }
  // The names of the files in it, sorted.
  std::vector<std::string> fileNames() const;

 private:
  std::filesystem::path path_;
};

std::string readFile(const std::filesystem::path& file);
void writeFile(const std::filesystem::path& file, std::string_view text);
std::vector<std::string> linesOf(std::string_view text);

// The value of `key` in a one-line JSON object of plain values, as written: a string without
// its quotes and escapes resolved, a number, true, false or null. Empty when the key is missing.
std::string jsonValue(std::string_view line, std::string_view key);
// The value of `key` as a number; NaN when it is missing or not a number.
double jsonNumberValue(std::string_view line, std::string_view key);

}  // namespace test
