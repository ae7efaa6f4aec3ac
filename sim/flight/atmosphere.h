// The standard atmosphere of 1976 up to 86 km, and above it an isothermal tail whose pressure
// and density fall off exponentially towards zero.
#pragma once

#include <algorithm>
#include <cmath>

namespace sim::flight {

struct AtmosphereSample {
  double temperature_K = 0;
  double pressure_Pa = 0;
  double density_kg_m3 = 0;
};

// The air at a geometric altitude (m above the mean radius). Below 0 the lowest layer goes on.
AtmosphereSample standardAtmosphere(double alt_m);

// The air at an altitude and its rates of change there, to follow it over the short reach of
// one step: around() is exact at alt_m and off by the square of the distance elsewhere.
struct AtmosphereTrend {
  double alt_m = 0;
  AtmosphereSample air;
  double dTemperature_K_per_m = 0;
  double dPressure_Pa_per_m = 0;
  double dDensity_kg_m3_per_m = 0;

  AtmosphereSample around(double altitude_m) const {
    const double dz = altitude_m - alt_m;
    AtmosphereSample at;
    at.temperature_K = air.temperature_K + dTemperature_K_per_m * dz;
    at.pressure_Pa = std::max(0.0, air.pressure_Pa + dPressure_Pa_per_m * dz);
    at.density_kg_m3 = std::max(0.0, air.density_kg_m3 + dDensity_kg_m3_per_m * dz);
    return at;
  }
};

AtmosphereTrend atmosphereTrend(double alt_m);

// The temperature alone, cheaper than the whole sample.
double atmosphereTemperature_K(double alt_m);

// Where the tabulated layers end and the exponential tail begins, m.
inline constexpr double atmosphereTableTop_m = 86000;

inline constexpr double heatCapacityRatio = 1.4;
inline constexpr double machGasConstant_J_kgK = 286.91;  // the host's, for the speed of sound

// The speed of sound the Mach number is measured against, m/s.
inline double speedOfSound_m_s(double temperature_K) {
  return std::sqrt(heatCapacityRatio * machGasConstant_J_kgK * temperature_K);
}
inline double machNumber(double airspeed_m_s, double temperature_K) {
  return airspeed_m_s / speedOfSound_m_s(temperature_K);
}

}  // namespace sim::flight
