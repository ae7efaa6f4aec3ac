/*
 * Checks the vessels after a step and ends the flight with an exception at the first one whose
 * state is not finite. The guard has to be built before the first step, because it remembers an
 * altitude per vessel from before the failure, and likelyCause picks its explanation from that
 * altitude and the step size.
 */
#include "sim/cli/flight_guard.h"

#include <cstdio>
#include <string>

#include "sim/flight/ground_contact.h"
#include "sim/flight/planet.h"
#include "sim/runtime/host_error.h"
#include "sim/runtime/world_step.h"

namespace sim::cli {
namespace {

// A vessel this far below the surface is inside the planet, not on it.
constexpr double deepInsidePlanet_m = -0.5 * flight::earthRadius_m;
// The default step; a larger one is the first suspect when a flight blows up.
constexpr double defaultStep_s = 0.01;

std::string seconds(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

std::string likelyCause(const Vessel& vessel, double lastAltitude_m, double dt_s) {
  // The order matters, as the first match wins: position comes before step size. Away from the
  // ground, a step of 0.02 s is blamed itself, while 0.01 s, not above the default, gives the
  // general message.
  if (lastAltitude_m < deepInsidePlanet_m)
    return "it was deep inside the planet (does its block lack an RPOS line?)";
  const std::string step = "the step of " + seconds(dt_s) + " s";
  if (flight::withinContactRange(lastAltitude_m, vessel.caps.size_m))
    return step + " is too coarse for its ground contact; try a smaller --dt";
  if (dt_s > defaultStep_s)
    return step + " is likely too large for the flight model to stay stable; try a smaller " +
           "--dt (the default is " + seconds(defaultStep_s) + " s)";
  return "the flight model diverged at " + step + "; check the vessel's state lines";
}

}  // namespace

FlightGuard::FlightGuard(const Simulation& simulation) {
  for (const auto& vessel : simulation.vessels()) lastAltitude_m_.push_back(vessel->altitude_m);
}

void FlightGuard::afterStep(const Simulation& simulation, double dt_s) {
  const auto& vessels = simulation.vessels();
  // Entries pair with vessels by index; one added since the last call starts at altitude 0.
  lastAltitude_m_.resize(vessels.size(), 0);
  for (std::size_t i = 0; i < vessels.size(); ++i) {
    const Vessel& vessel = *vessels[i];
    if (!hasFiniteState(vessel))
      throw FlightDiverged(
          "vessel " + quotedToken(vessel.name) +
          ": its state is no longer finite at t = " + seconds(simulation.time_s) +
          " s; stopped there. Likely cause: " + likelyCause(vessel, lastAltitude_m_[i], dt_s));
    // Reached only after the check has passed, so a throw above still sees the altitude from
    // before the failing step.
    lastAltitude_m_[i] = vessel.altitude_m;
  }
}

}  // namespace sim::cli
