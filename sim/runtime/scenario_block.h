// One vessel's block of a scenario file, as the host hands it to a module line by line and
// as the module's save callback writes it. Both are the FILEHANDLE of those callbacks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sim/runtime/host_objects.h"

namespace sim {

// The line as a module sees it: everything from ';' on cut, a carriage return stripped, then
// trailing and leading blanks and tabs removed.
std::string cleanScenarioLine(std::string_view raw);

// True when a cleaned line ends a block: "END" in any letter case.
bool isEndLine(std::string_view cleaned);

class ScenarioBlockReader : public HostFile {
 public:
  // rawLines are the block's lines after its "name:class" line; firstLine is the file's line
  // number of rawLines[0].
  explicit ScenarioBlockReader(std::vector<std::string> rawLines, int firstLine = 1);

  // The next cleaned line, valid until the next call; false at END or after the last line.
  bool next(char*& line);
  int lineNumber() const { return firstLine_ + static_cast<int>(next_) - 1; }

 private:
  std::vector<std::string> rawLines_;
  int firstLine_;
  std::size_t next_ = 0;
  bool ended_ = false;
  std::string current_;
};

class ScenarioBlockWriter : public HostFile {
 public:
  // Appends "  key value\n".
  void write(std::string_view key, std::string_view value);
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Fixed point with 6 decimals, trailing zeros stripped but one decimal kept: "0.0", "1.102404".
std::string formatScenarioFloat(double value);

}  // namespace sim
