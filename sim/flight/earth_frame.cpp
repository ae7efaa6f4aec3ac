/*
 * Computes Earth's orientation at a date and converts between positions, ground velocities and
 * surface coordinates. The node angle feeds both the pole's direction and the rotation angle, and
 * their two matrices multiply into the frame that the velocity function then uses.
 */
#include "sim/flight/earth_frame.h"

#include <cmath>

namespace sim::flight {
namespace {

constexpr double secondsPerDay = 86400;
constexpr double twoPi = 2 * std::numbers::pi;

// The node of Earth's equator on the ecliptic, 0 at the epoch.
double nodeAngle_rad(double mjd) {
  // The period is negative, so the angle falls below zero after the epoch.
  return twoPi * (mjd - epochMjd) / earthPrecessionPeriod_days;
}

}  // namespace

double earthRotationAngle_rad(double mjd) {
  const double days = mjd - epochMjd;
  const double theta = earthRotationOffset_rad +
                       twoPi * secondsPerDay * days / earthSiderealPeriod_s -
                       nodeAngle_rad(mjd) * std::cos(earthObliquity_rad);
  // fmod keeps the sign of its argument, so dates far enough before the epoch give a negative
  // remainder: -1 becomes about 5.283.
  const double wrapped = std::fmod(theta, twoPi);
  return wrapped < 0 ? wrapped + twoPi : wrapped;
}

EarthFrame earthFrameAt(double mjd) {
  const double node = nodeAngle_rad(mjd);
  const double sl = std::sin(node), cl = std::cos(node);
  const double se = std::sin(earthObliquity_rad), ce = std::cos(earthObliquity_rad);
  // The middle column is the north pole; at the epoch it is about (0, 0.918, 0.398).
  Eigen::Matrix3d pole;
  pole << cl, -sl * se, -sl * ce,  //
      0, ce, -se,                  //
      sl, cl * se, cl * ce;
  const double theta = earthRotationAngle_rad(mjd);
  const double st = std::sin(theta), ct = std::cos(theta);
  Eigen::Matrix3d spin;
  spin << ct, 0, -st,  //
      0, 1, 0,         //
      st, 0, ct;
  // The spin is applied first, about the fixed frame's own y axis, and the result is then tilted;
  // swapping the factors would turn Earth about the ecliptic's pole.
  return {pole * spin};
}

Eigen::Vector3d surfaceVelocity_planet(const EarthFrame& earth, const Eigen::Vector3d& pos_planet) {
  // d/dt of Y(theta) p, turned back by Y: omega (-p_z, 0, p_x) in the planet-fixed frame.
  const Eigen::Vector3d p = earth.toFixed(pos_planet);
  // At p = (6.37e6, 0, 0), on the equator at longitude 0, this is about 465 m/s along +z, which is
  // east. The slow drift of the node is left out.
  return earth.toPlanet(
      Eigen::Vector3d(-earthSpinRate_rad_s * p.z(), 0, earthSpinRate_rad_s * p.x()));
}

SurfaceCoordinates surfaceCoordinatesOf(const Eigen::Vector3d& pos_fixed) {
  // The centre itself gives latitude 0 instead of a division by zero. Longitude runs from -pi to
  // pi.
  SurfaceCoordinates where;
  where.radius_m = pos_fixed.norm();
  where.lng_rad = std::atan2(pos_fixed.z(), pos_fixed.x());
  where.lat_rad = where.radius_m > 0 ? std::asin(pos_fixed.y() / where.radius_m) : 0;
  return where;
}

Eigen::Vector3d fixedPositionOf(const SurfaceCoordinates& where) {
  const double cosLat = std::cos(where.lat_rad);
  return where.radius_m * Eigen::Vector3d(cosLat * std::cos(where.lng_rad), std::sin(where.lat_rad),
                                          cosLat * std::sin(where.lng_rad));
}

}  // namespace sim::flight
