/*
 * Checks the wind vector in the planet frame in two ways: its direction, by projecting it onto the
 * local horizon's axes, and its strength near the ground, by its norm alone.
 */
#include "sim/flight/wind.h"

#include <gtest/gtest.h>

#include "sim/flight/local_horizon.h"
#include "tests/support/vector_match.h"

namespace {

using Eigen::Vector3d;
using sim::flight::localHorizonAt;

TEST(Wind, IsHorizontalWithItsEastAndNorthParts) {
  // No coordinate is zero, so each horizon axis test draws on more than one component.
  const Vector3d pos_planet(4e6, -5e6, 2e6);  // 6.7e6 m from the centre
  const auto earth = sim::flight::earthFrameAt(51544.5);
  const Vector3d wind = sim::flight::windVelocity_planet({3, -4}, earth, pos_planet);
  const auto horizon = localHorizonAt(pos_planet, earth);
  EXPECT_NEAR(wind.dot(horizon.up_planet), 0, 1e-12);
  EXPECT_NEAR(wind.dot(horizon.east_planet), 3, 1e-12);
  EXPECT_NEAR(wind.dot(horizon.north_planet), -4, 1e-12);
  EXPECT_EQ(sim::flight::windVelocity_planet({}, earth, pos_planet), Vector3d::Zero());
}

TEST(Wind, FallsOffToStillAirAtTheGround) {
  using sim::flight::earthRadius_m;
  const sim::flight::Wind wind{8, 0};
  struct Case {
    double alt_m, speed_m_s;
  };
  // The speeds fit a linear fade over the lowest 10 m: 8 * 5 / 10 = 4 m/s. At -1 m the bare ratio
  // would give a norm of 0.8, but 0 is wanted.
  for (const Case c : {Case{5000, 8}, Case{10, 8}, Case{5, 4}, Case{0, 0}, Case{-1, 0}}) {
    const Vector3d pos_planet(earthRadius_m + c.alt_m, 0, 0);
    EXPECT_NEAR(sim::flight::windVelocity_planet(wind, {}, pos_planet).norm(), c.speed_m_s, 1e-9)
        << c.alt_m;
  }
}

}  // namespace
