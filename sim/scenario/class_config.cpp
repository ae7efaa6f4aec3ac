/*
 * Finds the module that drives a vessel class and decides which names may become part of a path.
 * moduleOfClass checks the class name before it builds a path from it, then scans the file up to
 * the first Module line, whose value must pass the same isSafeFileName. Every failure it detects
 * leaves as a HostError.
 */
#include "sim/scenario/class_config.h"

#include <algorithm>
#include <cctype>
#include <fstream>

#include "sim/runtime/host_error.h"
#include "sim/runtime/input_file.h"
#include "sim/runtime/scenario_block.h"
#include "sim/runtime/simulation.h"

namespace sim {
namespace {

bool isControl(char c) {
  return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
}

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

bool isSafeFileName(std::string_view name) {
  return isPlainName(name) && std::ranges::none_of(name, isControl) &&
         name.find(':') == std::string_view::npos;
}

std::string moduleOfClass(const std::filesystem::path& configDir, const std::string& className) {
  constexpr std::size_t longestFileName = 255;  // bytes, on every file system the host runs on
  if (className.size() > longestFileName)
    throw HostError("class name " + quotedToken(className) + " is longer than a file name can be");
  if (!isSafeFileName(className))
    throw HostError("class name " + quotedToken(className) + " is not a plain name");
  const std::filesystem::path file = configDir / "Vessels" / (className + ".cfg");
  std::error_code missing;
  // The error_code form of exists does not throw. A missing file falls through to the open below,
  // whose message names the class.
  if (std::filesystem::exists(file, missing)) requireRegularFile(file, "class configuration");
  std::ifstream in(file);
  if (!in)
    throw HostError("class " + quotedToken(className) + " has no configuration file " +
                    file.string());
  std::string raw;
  for (int lineNumber = 1; std::getline(in, raw); ++lineNumber) {
    const std::string line = cleanScenarioLine(raw);
    // The first '=' splits the line: "module = Abc" gives the key "module", which matches in any
    // letter case, and the value "Abc". Lines without '=' are passed over.
    const auto equals = line.find('=');
    if (equals == std::string::npos ||
        !equalsIgnoringCase(trimmed(line.substr(0, equals)), "Module"))
      continue;
    std::string module = trimmed(line.substr(equals + 1));
    // An empty value is not skipped in favour of a later Module line; the first one found decides.
    if (!isSafeFileName(module))
      throw HostError("module name " + quotedToken(module) + " is not a plain name", file.string(),
                      lineNumber);
    return module;
  }
  throw HostError("configuration of class " + quotedToken(className) + " has no Module line",
                  file.string());
}

}  // namespace sim
