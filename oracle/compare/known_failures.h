// The differences the comparison knows of and expects, until the host or the add-on is mended:
// one line each in a text file, a pattern of check ids (shell wildcards: * and ?) and the
// cause after it. '#' starts a comment; blank lines are skipped.
//   Descent@*/Nerova/on_the_ground/*   the capsule bounces in the simulator; nerova-sim lands it
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace oracle {

struct KnownFailure {
  std::string pattern;
  std::string cause;
  std::size_t line = 0;
};

// Throws std::runtime_error naming the file and line of a line without a cause.
std::vector<KnownFailure> readKnownFailures(const std::string& path);

// The first entry whose pattern matches the whole id, none when no entry does.
std::optional<KnownFailure> knownFailureOf(const std::vector<KnownFailure>& known,
                                           const std::string& id);

}  // namespace oracle
