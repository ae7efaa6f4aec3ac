// The wind: the air moving horizontally over the ground, the same at every height above a
// thin surface layer, within which it falls off linearly to still air at the ground (so that a
// part lying on the ground is not blown along it for ever). Airspeed, Mach, dynamic pressure
// and every aerodynamic load use the velocity relative to the moving air. The air also turns
// with Earth at every height; a calm wind (the default) leaves it at rest over the ground.
#pragma once

#include <Eigen/Core>
#include <algorithm>

#include "sim/flight/earth_frame.h"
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

// The wind's part of the air's velocity at a point, over the turning ground; exactly zero for
// a calm wind.
inline Eigen::Vector3d windVelocity_planet(const Wind& wind, const EarthFrame& earth,
                                           const Eigen::Vector3d& pos_planet) {
  if (wind.calm()) return Eigen::Vector3d::Zero();
  const double share = std::clamp(altitudeOf(pos_planet) / windSurfaceLayer_m, 0.0, 1.0);
  return localHorizonAt(pos_planet, earth)
      .horizontal(wind.east_m_s * share, wind.north_m_s * share);
}

// The air's velocity in the planet frame at a point: the turning ground's, plus the wind.
inline Eigen::Vector3d airVelocity_planet(const Wind& wind, const EarthFrame& earth,
                                          const Eigen::Vector3d& pos_planet) {
  return surfaceVelocity_planet(earth, pos_planet) + windVelocity_planet(wind, earth, pos_planet);
}

}  // namespace sim::flight
