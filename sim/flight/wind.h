// The wind: the air moving horizontally over the ground, the same at every height above a
// thin surface layer, within which it falls off linearly to still air at the ground (so that a
// part lying on the ground is not blown along it for ever). Airspeed, Mach, dynamic pressure
// and every aerodynamic load use the velocity relative to the moving air. A calm wind (the
// default) leaves the air at rest in the planet frame.
#pragma once

#include <Eigen/Core>
#include <algorithm>

#include "sim/flight/local_horizon.h"
#include "sim/flight/planet.h"

namespace sim::flight {

struct Wind {
  double east_m_s = 0;   // towards the east
  double north_m_s = 0;  // towards the north

  bool calm() const { return east_m_s == 0 && north_m_s == 0; }
};

// Height of the surface layer, m.
inline constexpr double windSurfaceLayer_m = 10;

// The air's velocity in the planet frame at a point; exactly zero for a calm wind.
inline Eigen::Vector3d windVelocity_planet(const Wind& wind, const Eigen::Vector3d& pos_planet) {
  if (wind.calm()) return Eigen::Vector3d::Zero();
  const double share = std::clamp(altitudeOf(pos_planet) / windSurfaceLayer_m, 0.0, 1.0);
  return localHorizonAt(pos_planet).horizontal(wind.east_m_s * share, wind.north_m_s * share);
}

}  // namespace sim::flight
