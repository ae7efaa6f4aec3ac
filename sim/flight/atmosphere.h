// The standard atmosphere of 1976 up to 86 km, and above it an isothermal tail whose pressure
// and density fall off exponentially towards zero.
#pragma once

namespace sim::flight {

struct AtmosphereSample {
  double temperature_K = 0;
  double pressure_Pa = 0;
  double density_kg_m3 = 0;
};

// The air at a geometric altitude (m above the mean radius). Below 0 the lowest layer goes on.
AtmosphereSample standardAtmosphere(double alt_m);

// The air at an altitude and its rates of change there, to follow it over the short reach of
// one step: near() is exact at alt_m and off by the square of the distance elsewhere.
struct AtmosphereTrend {
  double alt_m = 0;
  AtmosphereSample air;
  double dTemperature_K_per_m = 0;
  double dPressure_Pa_per_m = 0;
  double dDensity_kg_m3_per_m = 0;

  AtmosphereSample near(double altitude_m) const;
};

AtmosphereTrend atmosphereTrend(double alt_m);

// The temperature alone, cheaper than the whole sample.
double atmosphereTemperature_K(double alt_m);

// Where the tabulated layers end and the exponential tail begins, m.
inline constexpr double atmosphereTableTop_m = 86000;

// The speed of sound the Mach number is measured against, m/s.
double speedOfSound_m_s(double temperature_K);
double machNumber(double airspeed_m_s, double temperature_K);

}  // namespace sim::flight
