// `nerova-sim fly`: loads a scenario, flies it headless, and writes what was asked for.
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "sim/flight/wind.h"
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

inline constexpr double maxFlight_s = 3600;
// The range of --dt: above it the flight model's integration is no longer stable; below it the
// longest flight takes more steps than a run should.
inline constexpr double minStep_s = 1e-4;
inline constexpr double maxStep_s = 0.05;

// Throws HostError for a --dt outside [minStep_s, maxStep_s] (NaN and infinity included).
void checkStep(double dt_s);

// A file named by its path or by its place in the add-on tree; empty: the default descent.
std::filesystem::path resolveScenario(const std::string& scenario,
                                      const std::filesystem::path& root);

// Parses "E,N" (m/s towards the east, towards the north). Throws HostError on bad text.
flight::Wind parseWind(std::string_view text);
inline constexpr const char* defaultScenario = "Scenarios/Nerova/Descent.scn";

// Exit code: 0 done, 2 bad input or usage, 1 a failure inside the tool, 3 (divergedExitCode)
// a flight whose state stopped being finite, stopped at that step with no summary and no
// output file written. Messages go to `err` as "file:line: message".
int runFly(const FlyOptions& options, std::ostream& out, std::ostream& err);

}  // namespace sim::cli
