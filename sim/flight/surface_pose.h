// A pose on the ground as the landed scenario lines give it, in the planet-fixed frame: the
// heading of the vessel's nose, and the upright stance on its touchdown points.
#pragma once

#include <Eigen/Core>
#include <Eigen/Geometry>
#include <array>

namespace sim::flight {

// The compass direction of the vessel's +z axis projected on the horizon, clockwise from north,
// degrees in [0, 360); when +z is within 1e-4 of the vertical, of its -y axis instead.
double headingOf_deg(const Eigen::Vector3d& pos_fixed, const Eigen::Quaterniond& att_fixed);

// The attitude (vessel to planet-fixed) at pos_fixed that stands a vessel on its three touchdown
// points, their plane level and under the centre of gravity, its nose (+z, or -y when +z stands
// square to that plane) toward heading_deg.
Eigen::Quaterniond uprightAttitude(const std::array<Eigen::Vector3d, 3>& points_vessel,
                                   const Eigen::Vector3d& pos_fixed, double heading_deg);

// The height of the centre of gravity over the ground when standing upright on the points,
// each pressed in by sag_m.
double uprightHeight_m(const std::array<Eigen::Vector3d, 3>& points_vessel, double sag_m);

}  // namespace sim::flight
