// Stops a flight whose state has stopped being numbers. Once a vessel's position, velocity,
// attitude, rates or tanks turn NaN or infinite, every later step and every output would be
// meaningless, so the flight ends at that step with a reason instead of a summary.
#pragma once

#include <stdexcept>
#include <vector>

#include "sim/runtime/simulation.h"

namespace sim::cli {

// The exit code of a flight stopped this way.
inline constexpr int divergedExitCode = 3;

// What a diverged flight throws: the message names the vessel, the time and the likely cause.
class FlightDiverged : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class FlightGuard {
 public:
  // Takes the state of the simulation's vessels as they start the flight.
  explicit FlightGuard(const Simulation& simulation);

  // Throws FlightDiverged naming the first vessel, in the simulation's order, whose state is no
  // longer finite after the step of dt_s that has just been taken.
  void afterStep(const Simulation& simulation, double dt_s);

 private:
  // Each vessel's altitude at the end of the last step at which all was finite, m.
  std::vector<double> lastAltitude_m_;
};

}  // namespace sim::cli
