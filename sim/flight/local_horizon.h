// The local horizon at a point of the planet frame: the directions east, north and up, about
// Earth's real axis at the date the EarthFrame holds. On the axis itself, where east is
// undefined, east is taken along the planet-fixed +z at longitude 0.
#pragma once

#include <Eigen/Core>
#include <cmath>

#include "sim/flight/earth_frame.h"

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

inline LocalHorizon localHorizonAt(const Eigen::Vector3d& pos_planet, const EarthFrame& earth) {
  LocalHorizon horizon;
  if (!(pos_planet.norm() > 0)) return horizon;
  const Eigen::Vector3d p = earth.toFixed(pos_planet);
  const SurfaceCoordinates where = surfaceCoordinatesOf(p);
  const double sinLng = std::sin(where.lng_rad), cosLng = std::cos(where.lng_rad);
  const double sinLat = std::sin(where.lat_rad), cosLat = std::cos(where.lat_rad);
  horizon.up_planet = earth.toPlanet(p / where.radius_m);
  horizon.east_planet = earth.toPlanet(Eigen::Vector3d(-sinLng, 0, cosLng));
  horizon.north_planet =
      earth.toPlanet(Eigen::Vector3d(-sinLat * cosLng, cosLat, -sinLat * sinLng));
  return horizon;
}

}  // namespace sim::flight
