// Earth's atmosphere as the simulator has it by default: below 90 km the 1976 standard
// atmosphere in the model's own form (lower_atmosphere.h), from 90 km to 2500 km the
// thermosphere's polynomial fits (thermosphere.h), nothing above. The input is the altitude
// over the mean radius.
#pragma once

#include <cmath>

#include "sim/flight/sun_angles.h"

namespace sim::flight {

struct AtmosphereSample {
  double temperature_K = 0;
  double pressure_Pa = 0;
  double density_kg_m3 = 0;
};

inline constexpr double thermosphereBase_m = 90000;
inline constexpr double atmosphereTop_m = 2.5e6;

// The air at an altitude over the mean radius (m), with the Sun where `sun` says (it matters
// only above 90 km). Above 2500 km all three are 0.
AtmosphereSample earthAtmosphere(double alt_m, const SunAngles& sun);

inline constexpr double heatCapacityRatio = 1.4;
inline constexpr double machGasConstant_J_kgK = 286.91;  // the model's, for the speed of sound

// The speed of sound the Mach number is measured against, m/s.
inline double speedOfSound_m_s(double temperature_K) {
  return std::sqrt(heatCapacityRatio * machGasConstant_J_kgK * temperature_K);
}
// 0 where there is no air.
inline double machNumber(double airspeed_m_s, double temperature_K) {
  return temperature_K > 0 ? airspeed_m_s / speedOfSound_m_s(temperature_K) : 0;
}

}  // namespace sim::flight
