// The atmosphere from 90 km to 2500 km: the 1971 thermosphere model in polynomial fits of the
// log density, the helium density and the mean molecular weight, with fixed solar and
// geomagnetic activity (flux index 140, Kp 3), the vessel taken at longitude and latitude 0
// and only the Sun's place over Earth varying.
#pragma once

#include "sim/flight/atmosphere.h"
#include "sim/flight/sun_angles.h"

namespace sim::flight {

AtmosphereSample thermosphere(double alt_m, const SunAngles& sun);

// The exospheric temperature at an altitude, K (it varies a little with height).
double exosphericTemperature_K(double z_km, const SunAngles& sun);

// The semi-annual density term's seasonal factor, constant as the model evaluates it.
double semiAnnualFactor();

}  // namespace sim::flight
