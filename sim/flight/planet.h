// The planet the vessels fly over: a sphere that does not rotate, centred on the planet frame.
#pragma once

#include <Eigen/Core>
#include <cmath>

namespace sim::flight {

inline constexpr double earthGM_m3_s2 = 3.986004418e14;
inline constexpr double earthRadius_m = 6.37101e6;  // mean radius: altitude 0

// Height above the mean radius of a point given in the planet frame.
inline double altitudeOf(const Eigen::Vector3d& pos_planet) {
  return pos_planet.norm() - earthRadius_m;
}

// Central gravity of the spherical planet at a point of the planet frame, m/s^2.
inline Eigen::Vector3d gravityAcceleration(const Eigen::Vector3d& pos_planet, double r_m) {
  return pos_planet * (-earthGM_m3_s2 / (r_m * r_m * r_m));
}
inline Eigen::Vector3d gravityAcceleration(const Eigen::Vector3d& pos_planet) {
  return gravityAcceleration(pos_planet, pos_planet.norm());
}

}  // namespace sim::flight
