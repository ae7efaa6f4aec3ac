// `nerova-sim fly`: loads a scenario, flies it headless, and writes what was asked for.
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "sim/cli/command_options.h"
#include "sim/runtime/simulation.h"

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
  std::string wind;    // "E,N": a wind towards the east and the north, m/s; empty: calm
  // Called once the scenario is loaded, before the first step; may change the start.
  std::function<void(Simulation&)> prepareStart;
};

// Exit code: 0 done, 2 bad input or usage, 1 a failure inside the tool, 3 (divergedExitCode)
// a flight whose state stopped being finite, stopped at that step with no summary and no
// output file written. Messages go to `err` as "file:line: message".
int runFly(const FlyOptions& options, std::ostream& out, std::ostream& err);

}  // namespace sim::cli
