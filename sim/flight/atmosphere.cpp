/*
 * Chooses the atmosphere model by altitude; both limits, 90 km and 2500 km, belong to the
 * thermosphere.
 */
#include "sim/flight/atmosphere.h"

#include "sim/flight/lower_atmosphere.h"
#include "sim/flight/thermosphere.h"

namespace sim::flight {

AtmosphereSample earthAtmosphere(double alt_m, const SunAngles& sun) {
  // Must come first, since the next test also holds up here.
  if (alt_m > atmosphereTop_m) return {};
  if (alt_m >= thermosphereBase_m) return thermosphere(alt_m, sun);
  return lowerAtmosphere(alt_m);
}

}  // namespace sim::flight
