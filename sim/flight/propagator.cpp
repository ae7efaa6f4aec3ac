/*
 * Supplies what propagate needs: the coefficients of each Runge-Kutta method, and a plan saying
 * which method to use in how many sub-steps. flightStepPlan looks a frame up in the limits table
 * and returns a level; tableauOf turns a level into pointers to arrays that live as long as the
 * program. The enum's order ties the two together, since the index of a limits row becomes the
 * level.
 */
#include "sim/flight/propagator.h"

#include <numbers>

namespace sim::flight {
namespace {

constexpr double radPerDeg = std::numbers::pi / 180;
constexpr double unlimited = 1e300;

struct LevelLimits {
  double timeLimit_s, angleLimit_rad, timeTarget_s, angleTarget_rad;
};

// Row i belongs to the i-th PropagatorLevel, so a new row needs an enumerator at the same place.
constexpr std::array<LevelLimits, 4> levelLimits{{
    {0.5, 1 * radPerDeg, 0.1, 0.2 * radPerDeg},
    {10, 4 * radPerDeg, 2, 2 * radPerDeg},
    {100, 10 * radPerDeg, 20, 5 * radPerDeg},
    {unlimited, unlimited, 200, 20 * radPerDeg},
}};

// The midpoint rule.
constexpr double rk2Nodes[] = {0, 0.5};
constexpr double rk2Matrix[] = {0.5};
constexpr double rk2Weights[] = {0, 1};

// The classical fourth-order method.
constexpr double rk4Nodes[] = {0, 0.5, 0.5, 1};
// Rows are packed without the zeros on and above the diagonal: 0.5, then 0 and 0.5, then 0, 0 and
// 1.
constexpr double rk4Matrix[] = {0.5, 0, 0.5, 0, 0, 1};
constexpr double rk4Weights[] = {1.0 / 6, 1.0 / 3, 1.0 / 3, 1.0 / 6};

// Verner's eight-stage sixth-order method, the higher member of his 6(5) pair.
constexpr double rk6Nodes[] = {0, 1.0 / 6, 4.0 / 15, 2.0 / 3, 5.0 / 6, 1, 1.0 / 15, 1};
constexpr double rk6Matrix[] = {
    1.0 / 6,                                                                            //
    4.0 / 75,        16.0 / 75,                                                         //
    5.0 / 6,         -8.0 / 3,    5.0 / 2,                                              //
    -165.0 / 64,     55.0 / 6,    -425.0 / 64,      85.0 / 96,                          //
    12.0 / 5,        -8,          4015.0 / 612,     -11.0 / 36,    88.0 / 255,          //
    -8263.0 / 15000, 124.0 / 75,  -643.0 / 680,     -81.0 / 250,   2484.0 / 10625,  0,  //
    3501.0 / 1720,   -300.0 / 43, 297275.0 / 52632, -319.0 / 2322, 24068.0 / 84065, 0,
    3850.0 / 26703,
};
// The weights add up to 1, so a constant acceleration gives its exact change of velocity;
// propagate skips the zero ones.
constexpr double rk6Weights[] = {3.0 / 40,     0, 875.0 / 2244,  23.0 / 72,
                                 264.0 / 1955, 0, 125.0 / 11592, 43.0 / 616};

// Fehlberg's thirteen-stage eighth-order method, the higher member of his 7(8) pair.
constexpr double rk8Nodes[] = {0,       2.0 / 27, 1.0 / 9, 1.0 / 6, 5.0 / 12, 0.5, 5.0 / 6,
                               1.0 / 6, 2.0 / 3,  1.0 / 3, 1,       0,        1};
constexpr double rk8Matrix[] = {
    2.0 / 27,  //
    1.0 / 36,
    1.0 / 12,  //
    1.0 / 24,
    0,
    1.0 / 8,  //
    5.0 / 12,
    0,
    -25.0 / 16,
    25.0 / 16,  //
    1.0 / 20,
    0,
    0,
    1.0 / 4,
    1.0 / 5,  //
    -25.0 / 108,
    0,
    0,
    125.0 / 108,
    -65.0 / 27,
    125.0 / 54,  //
    31.0 / 300,
    0,
    0,
    0,
    61.0 / 225,
    -2.0 / 9,
    13.0 / 900,  //
    2,
    0,
    0,
    -53.0 / 6,
    704.0 / 45,
    -107.0 / 9,
    67.0 / 90,
    3,  //
    -91.0 / 108,
    0,
    0,
    23.0 / 108,
    -976.0 / 135,
    311.0 / 54,
    -19.0 / 60,
    17.0 / 6,
    -1.0 / 12,  //
    2383.0 / 4100,
    0,
    0,
    -341.0 / 164,
    4496.0 / 1025,
    -301.0 / 82,
    2133.0 / 4100,
    45.0 / 82,
    45.0 / 164,
    18.0 / 41,  //
    3.0 / 205,
    0,
    0,
    0,
    0,
    -6.0 / 41,
    -3.0 / 205,
    -3.0 / 41,
    3.0 / 41,
    6.0 / 41,
    0,  //
    -1777.0 / 4100,
    0,
    0,
    -341.0 / 164,
    4496.0 / 1025,
    -289.0 / 82,
    2193.0 / 4100,
    51.0 / 82,
    33.0 / 164,
    12.0 / 41,
    0,
    1,
};
constexpr double rk8Weights[] = {
    0, 0, 0, 0, 0, 34.0 / 105, 9.0 / 35, 9.0 / 35, 9.0 / 280, 9.0 / 280, 0, 41.0 / 840, 41.0 / 840};

// Stage i has i entries, so s stages need s (s - 1) / 2, here 28 and 78. A missing entry would
// shift the rows after it as propagate walks through them.
static_assert(std::size(rk6Matrix) == 7 * 8 / 2);
static_assert(std::size(rk8Matrix) == 12 * 13 / 2);

}  // namespace

namespace propagator_detail {

Tableau tableauOf(PropagatorLevel level) {
  switch (level) {
    case PropagatorLevel::Rk2:
      return {2, rk2Nodes, rk2Matrix, rk2Weights, false};
    case PropagatorLevel::Rk4:
      return {4, rk4Nodes, rk4Matrix, rk4Weights, false};
    case PropagatorLevel::Rk6:
      return {8, rk6Nodes, rk6Matrix, rk6Weights, true};
    case PropagatorLevel::Rk8:
      break;
  }
  // Thirteen stages fill propagate's arrays, sized by mostStages; a longer method needs that
  // constant raised.
  return {13, rk8Nodes, rk8Matrix, rk8Weights, true};
}

}  // namespace propagator_detail

StepPlan flightStepPlan(double dt_s, double angularSpeed_rad_s) {
  const double angle_rad = angularSpeed_rad_s * dt_s;
  std::size_t level = 0;
  while (level + 1 < levelLimits.size() && !(dt_s < levelLimits[level].timeLimit_s)) ++level;
  // The turn can raise the level but not lower it. With dt = 1 s at 0.1 rad/s, time alone gives
  // Rk4, but 5.73 degrees is over its limit of 4, so Rk6 is taken; 5.73 / 5 then rounds up to 2
  // sub-steps.
  while (level + 1 < levelLimits.size() && !(angle_rad < levelLimits[level].angleLimit_rad))
    ++level;
  const LevelLimits& limits = levelLimits[level];
  const double wanted =
      std::ceil(std::max(dt_s / limits.timeTarget_s, angle_rad / limits.angleTarget_rad));
  // Comparing before the cast keeps a huge count out of int; a frame of zero length still gets one
  // sub-step.
  const int substeps = wanted >= maxSubsteps ? maxSubsteps : std::max(1, static_cast<int>(wanted));
  return {static_cast<PropagatorLevel>(level), substeps};
}

}  // namespace sim::flight
