// Where the Sun stands over Earth, for the upper atmosphere: the planet-fixed longitude and
// latitude of the direction from Earth's centre to the global frame's origin. Worked out afresh
// when the date has moved on by more than about an hour since the last time; in between the
// longitude only follows Earth's turn.
#pragma once

#include "sim/flight/earth_frame.h"

namespace sim::flight {

struct SunAngles {
  double lng_rad = 0, lat_rad = 0;
};

// The Sun's direction at a date, planet frame (a unit vector): from a low-precision solar
// longitude on the ecliptic, within about 0.01 degrees over this century.
Eigen::Vector3d sunDirection_planet(double mjd);
SunAngles sunAnglesAt(double mjd);

// The Sun's place relative to Earth's centre, planet frame, m, from the same solar longitude and
// the Sun's distance in its eccentric orbit.
Eigen::Vector3d sunPosition_planet(double mjd);
// Earth's velocity about the Sun in the global frame, m/s: about 29.8 km/s, good to some tens
// of m/s (Earth's swing about the Earth-Moon centre is left out).
Eigen::Vector3d earthOrbitalVelocity_planet(double mjd);

class SunTracker {
 public:
  static constexpr double refreshInterval_days = 0.0417;

  // The angles at `mjd`, refreshed or carried on from the last refresh.
  SunAngles at(double mjd) const;

 private:
  // The last refresh, kept by readers too.
  mutable bool started_ = false;
  mutable double refreshMjd_ = 0;
  mutable SunAngles refreshed_;
};

}  // namespace sim::flight
