// `nerova-sim fly`: loads a scenario, flies it headless, and writes what was asked for.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace sim::cli {

struct FlyOptions {
  std::string scenario;  // empty: the bundled default descent
  std::string root;      // empty: the add-on tree next to the executable
  double dt_s = 0.01;
  std::string until = "landed";  // "landed" (capped at maxFlight_s) or seconds
  std::string save;
  std::string events;
  std::string calls;
  std::vector<std::string> keys;   // "T:KEY"
  std::vector<std::string> holds;  // "T:KEY:SECONDS"
  bool visual = false;
  std::string trace;  // CSV, one row per vessel every traceEvery steps
  long traceEvery = 10;
  std::string plot;    // SVG chart of altitude and vertical speed
  std::string replay;  // HTML page that plays the flight in 3D; gives every vessel a visual
};

inline constexpr double maxFlight_s = 3600;
inline constexpr const char* defaultScenario = "Scenarios/Nerova/Descent.scn";

// Exit code: 0 done, 2 bad input or usage, 1 a failure inside the tool. Messages go to `err`
// as "file:line: message".
int runFly(const FlyOptions& options, std::ostream& out, std::ostream& err);

}  // namespace sim::cli
