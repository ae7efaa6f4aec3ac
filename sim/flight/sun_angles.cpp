/*
 * Finds the Sun's direction and distance from a short series in the date, and derives Earth's
 * orbital velocity and the Sun's longitude and latitude over the turning Earth from them.
 * SunTracker keeps the last full result and, close to its date, only shifts the longitude.
 */
#include "sim/flight/sun_angles.h"

#include <cmath>
#include <numbers>

namespace sim::flight {
namespace {

constexpr double radPerDeg = std::numbers::pi / 180;
constexpr double secondsPerDay = 86400;
constexpr double astronomicalUnit_m = 1.495978707e11;

struct SolarPlace {
  double longitude_rad, distance_au;
};

SolarPlace solarPlaceAt(double mjd) {
  const double days = mjd - epochMjd;
  const double meanLongitude_deg = 280.460 + 0.9856474 * days;
  const double meanAnomaly_rad = (357.528 + 0.9856003 * days) * radPerDeg;
  // The sine terms add up to about 1.9 degrees to the mean longitude for the eccentric orbit. The
  // angle is not wrapped, as only its sine and cosine are used.
  const double longitude_rad = (meanLongitude_deg + 1.915 * std::sin(meanAnomaly_rad) +
                                0.020 * std::sin(2 * meanAnomaly_rad)) *
                               radPerDeg;
  // From about 0.983 au at anomaly 0 to 1.017 au at 180 degrees.
  const double distance_au =
      1.00014 - 0.01671 * std::cos(meanAnomaly_rad) - 0.00014 * std::cos(2 * meanAnomaly_rad);
  return {longitude_rad, distance_au};
}

}  // namespace

Eigen::Vector3d sunDirection_planet(double mjd) {
  const double longitude_rad = solarPlaceAt(mjd).longitude_rad;
  // On the ecliptic: +x toward the equinox, +z toward longitude 90 degrees.
  return {std::cos(longitude_rad), 0, std::sin(longitude_rad)};
}

Eigen::Vector3d sunPosition_planet(double mjd) {
  return sunDirection_planet(mjd) * (solarPlaceAt(mjd).distance_au * astronomicalUnit_m);
}

Eigen::Vector3d earthOrbitalVelocity_planet(double mjd) {
  constexpr double halfSpan_days = 0.05;
  const Eigen::Vector3d ahead = sunPosition_planet(mjd + halfSpan_days);
  const Eigen::Vector3d behind = sunPosition_planet(mjd - halfSpan_days);
  // A central difference over 0.1 day (8640 s), negated because the positions run from Earth to
  // the Sun.
  return -(ahead - behind) / (2 * halfSpan_days * secondsPerDay);
}

SunAngles sunAnglesAt(double mjd) {
  const Eigen::Vector3d d = earthFrameAt(mjd).toFixed(sunDirection_planet(mjd));
  const SurfaceCoordinates where = surfaceCoordinatesOf(d);
  return {where.lng_rad, where.lat_rad};
}

SunAngles SunTracker::at(double mjd) const {
  // The absolute difference makes a jump back in time refresh as well.
  if (!started_ || std::abs(mjd - refreshMjd_) > refreshInterval_days) {
    started_ = true;
    refreshMjd_ = mjd;
    refreshed_ = sunAnglesAt(mjd);
    return refreshed_;
  }
  SunAngles angles = refreshed_;
  // Earth turns eastward, so the Sun's longitude falls, by about 15 degrees over a full refresh
  // interval.
  angles.lng_rad -=
      2 * std::numbers::pi * secondsPerDay * (mjd - refreshMjd_) / earthSiderealPeriod_s;
  if (angles.lng_rad < -std::numbers::pi) angles.lng_rad += 2 * std::numbers::pi;
  return angles;
}

}  // namespace sim::flight
