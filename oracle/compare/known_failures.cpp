/*
 * Reads the list of expected failures into entries in file order and finds the first one whose
 * pattern fits a check id, so a narrow pattern has to stand above a broader one.
 */
#include "oracle/compare/known_failures.h"

#include <fnmatch.h>

#include <fstream>
#include <stdexcept>

namespace oracle {

std::vector<KnownFailure> readKnownFailures(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error(path + ": cannot read");
  std::vector<KnownFailure> known;
  std::string text;
  for (std::size_t line = 1; std::getline(in, text); ++line) {
    const std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos || text[start] == '#') continue;
    const std::size_t end = text.find_first_of(" \t", start);
    const std::size_t cause = end == std::string::npos ? end : text.find_first_not_of(" \t", end);
    if (cause == std::string::npos)
      throw std::runtime_error(path + ":" + std::to_string(line) +
                               ": a known failure wants its cause after the pattern");
    known.push_back({text.substr(start, end - start), text.substr(cause), line});
  }
  return known;
}

std::optional<KnownFailure> knownFailureOf(const std::vector<KnownFailure>& known,
                                           const std::string& id) {
  // Without FNM_PATHNAME among the flags, `*` also matches across the slashes of an id.
  for (const KnownFailure& entry : known)
    if (fnmatch(entry.pattern.c_str(), id.c_str(), 0) == 0) return entry;
  return std::nullopt;
}

}  // namespace oracle
