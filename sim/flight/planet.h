// The planet the vessels fly over: a sphere centred on the planet frame, its gravity that of a
// point mass. Its rotation is in earth_frame.h.
#pragma once

#include <Eigen/Core>
#include <cmath>

#include "sim/flight/rotation.h"

namespace sim::flight {

// The gravitational constant 6.67259e-11 times Earth's mass 5.973698968e24 kg.
inline constexpr double earthGM_m3_s2 = 6.67259e-11 * 5.973698968e24;
inline constexpr double earthRadius_m = 6.37101e6;  // mean radius: altitude 0

// Height above the mean radius of a point given in the planet frame.
inline double altitudeOf(const Eigen::Vector3d& pos_planet) {
  return lengthOf(pos_planet) - earthRadius_m;
}

// Central gravity of the spherical planet at a point of the planet frame, m/s^2.
inline Eigen::Vector3d gravityAcceleration(const Eigen::Vector3d& pos_planet, double r_m) {
  return scaled(pos_planet, -earthGM_m3_s2 / (r_m * r_m * r_m));
}
inline Eigen::Vector3d gravityAcceleration(const Eigen::Vector3d& pos_planet) {
  return gravityAcceleration(pos_planet, lengthOf(pos_planet));
}

}  // namespace sim::flight
