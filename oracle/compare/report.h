// The comparison of one flight as Markdown tables: the events, then each vessel's phases with
// the largest difference of each quantity, each with its verdict, and the known failures'
// causes under them.
#pragma once

#include <string>
#include <vector>

#include "oracle/compare/comparison.h"
#include "oracle/compare/known_failures.h"

namespace oracle {

enum class Verdict {
  Passed,
  Failed,       // a difference beyond its tolerance that nobody expects
  Known,        // a failure listed as known
  KnownPassed,  // listed as known, yet it passes: its entry may go
};

struct Tally {
  int passed = 0;
  int failed = 0;
  int known = 0;
  int knownPassed = 0;
};

struct Report {
  std::string markdown;
  Tally tally;
};

Verdict verdictOf(const Check& check, const std::vector<KnownFailure>& known);
Report reportOf(const std::string& title, double dt_s, const std::vector<Check>& checks,
                const std::vector<KnownFailure>& known);

}  // namespace oracle
