// The atmosphere below 90 km: the 1976 standard atmosphere in the model's own form. Layers are
// chosen by the geometric height, with bounds of their own for the temperature and for the
// density, so the temperature steps a little near the layers' bounds; from 85 km the density
// follows 1-km steps of the barometric equation. Below 0 the lowest layer goes on.
#pragma once

#include "sim/flight/atmosphere.h"

namespace sim::flight {

AtmosphereSample lowerAtmosphere(double alt_m);

}  // namespace sim::flight
