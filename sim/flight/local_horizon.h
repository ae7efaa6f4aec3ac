// The local horizon at a point of the planet frame: the directions east, north and up. The
// planet's axis is the planet frame's +z (north pole at +z), so at a point on +x east is +y.
// On the axis itself, where east is undefined, east is taken as +x.
#pragma once

#include <Eigen/Core>
#include <Eigen/Geometry>

namespace sim::flight {

struct LocalHorizon {
  Eigen::Vector3d east_planet = Eigen::Vector3d::UnitX();
  Eigen::Vector3d north_planet = Eigen::Vector3d::UnitY();
  Eigen::Vector3d up_planet = Eigen::Vector3d::UnitZ();

  // A horizontal vector of the planet frame from its east and north components.
  Eigen::Vector3d horizontal(double east, double north) const {
    return east_planet * east + north_planet * north;
  }
};

inline LocalHorizon localHorizonAt(const Eigen::Vector3d& pos_planet) {
  LocalHorizon horizon;
  const double r_m = pos_planet.norm();
  if (!(r_m > 0)) return horizon;
  horizon.up_planet = pos_planet / r_m;
  const Eigen::Vector3d east = Eigen::Vector3d::UnitZ().cross(horizon.up_planet);
  const double eastNorm = east.norm();
  horizon.east_planet = eastNorm > 0 ? Eigen::Vector3d(east / eastNorm) : Eigen::Vector3d::UnitX();
  horizon.north_planet = horizon.up_planet.cross(horizon.east_planet);
  return horizon;
}

}  // namespace sim::flight
