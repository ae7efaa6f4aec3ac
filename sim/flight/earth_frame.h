// Earth's turning frame. The planet frame of the host (RPOS, RVEL) is the global, non-rotating
// frame shifted to Earth's centre: left-handed, on the ecliptic and equinox of J2000, +y toward
// the ecliptic's north pole. The planet-fixed frame turns with Earth: +y along the north pole,
// +x toward longitude 0 on the equator, +z toward longitude 90 degrees east. A planet-fixed
// vector p is R p in the planet frame, with R = P Y(theta): P sets the pole (obliquity and the
// precessing node), Y the rotation about it.
#pragma once

#include <Eigen/Core>
#include <numbers>

namespace sim::flight {

inline constexpr double earthObliquity_rad = 0.4090928023;
inline constexpr double earthSiderealPeriod_s = 86164.10132;
inline constexpr double earthRotationOffset_rad = 4.88948754;
inline constexpr double earthPrecessionPeriod_days = -9413040.4;
inline constexpr double epochMjd = 51544.5;  // where the node and the offset are given
inline constexpr double earthSpinRate_rad_s = 2 * std::numbers::pi / earthSiderealPeriod_s;

// Earth's orientation at one date.
struct EarthFrame {
  Eigen::Matrix3d fixedToPlanet = Eigen::Matrix3d::Identity();  // R

  Eigen::Vector3d toPlanet(const Eigen::Vector3d& v_fixed) const { return fixedToPlanet * v_fixed; }
  Eigen::Vector3d toFixed(const Eigen::Vector3d& v_planet) const {
    return fixedToPlanet.transpose() * v_planet;
  }
  Eigen::Vector3d northPole_planet() const { return fixedToPlanet.col(1); }
};

// R at a modified Julian date.
EarthFrame earthFrameAt(double mjd);

// The rotation angle theta about the pole at a date, rad in [0, 2 pi).
double earthRotationAngle_rad(double mjd);

// The velocity of the ground (and of the air, which turns with it) at a point of the planet
// frame: that of a point fixed in the planet-fixed frame there, omega_E rho toward the east.
Eigen::Vector3d surfaceVelocity_planet(const EarthFrame& earth, const Eigen::Vector3d& pos_planet);

// Longitude (east positive) and latitude of a planet-fixed point, rad, and its distance from
// the centre, m; and back.
struct SurfaceCoordinates {
  double lng_rad = 0, lat_rad = 0, radius_m = 0;
};
SurfaceCoordinates surfaceCoordinatesOf(const Eigen::Vector3d& pos_fixed);
Eigen::Vector3d fixedPositionOf(const SurfaceCoordinates& where);

}  // namespace sim::flight
