// `nerova-sim fly`: loads a scenario, flies it headless, and writes what was asked for.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "sim/flight/wind.h"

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
  std::string plot;  // SVG chart of altitude and vertical speed
  std::string wind;  // "E,N": a wind towards the east and the north, m/s; empty: calm
};

inline constexpr double maxFlight_s = 3600;

// Parses "E,N" (m/s towards the east, towards the north). Throws HostError on bad text.
flight::Wind parseWind(std::string_view text);
inline constexpr const char* defaultScenario = "Scenarios/Nerova/Descent.scn";

// Exit code: 0 done, 2 bad input or usage, 1 a failure inside the tool. Messages go to `err`
// as "file:line: message".
int runFly(const FlyOptions& options, std::ostream& out, std::ostream& err);

}  // namespace sim::cli
