// The capsule's aerodynamic coefficients: a table of lift, moment and drag coefficients over
// the whole circle of angles of attack, interpolated in straight lines between breakpoints.
#pragma once

#include "host/records.h"

namespace capsule {

// An AirfoilCoeffFunc, handed to the host once per capsule in clbkSetClassCaps; one function
// serves every capsule. aoa is the angle of attack in radians; mach and reynolds are accepted
// and ignored. Writes all three outputs on every call. Between -180 and +180 degrees the result
// is the straight line between the neighbouring breakpoints; a breakpoint itself belongs to the
// segment on its left; beyond either end the outermost segment is extended; NaN gives NaN.
//
// The breakpoints and slopes are computed once, by the compiler, into a constant table: there
// is no first-call initialisation for two threads to race, and every call only reads the
// table, so the function is re-entrant and any number of threads may call it at once.
void airfoilCoefficients(double aoa, double mach, double reynolds, double* lift, double* moment,
                         double* drag);

}  // namespace capsule
