#include "sim/flight/earth_frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "sim/flight/local_horizon.h"
#include "sim/flight/planet.h"
#include "tests/support/vector_match.h"

namespace {

using Eigen::Vector3d;
using sim::flight::earthFrameAt;

constexpr double directionTolerance = 1e-6;
constexpr double orthonormalTolerance = 1e-12;

TEST(EarthFrame, NorthPoleLeansByTheObliquityTowardEclipticLongitude90AtTheEpoch) {
  const auto earth = earthFrameAt(51544.5);
  EXPECT_TRUE(
      test::near(earth.northPole_planet(), Vector3d(0, 0.917482, 0.397777), directionTolerance));
  const Eigen::Matrix3d r = earth.fixedToPlanet;
  EXPECT_TRUE((r * r.transpose()).isIdentity(orthonormalTolerance));
}

TEST(EarthFrame, PoleFollowsTheNodeAsItPrecesses) {
  // A quarter of the (negative) precession period on, the node is at +90 degrees.
  const double quarter_days = -9413040.4 / 4;
  const double e = 0.4090928023;
  const Vector3d pole = earthFrameAt(51544.5 + quarter_days).northPole_planet();
  // (-sin l sin e, cos e, cos l sin e) with l = pi / 2.
  EXPECT_TRUE(test::near(pole, Vector3d(-std::sin(e), std::cos(e), 0), directionTolerance));
}

TEST(EarthFrame, TurnsOnceASiderealDayAboutItsPole) {
  const double mjd = 51544.5;
  const double siderealDay_days = 86164.10132 / 86400;
  const auto now = earthFrameAt(mjd);
  const auto later = earthFrameAt(mjd + siderealDay_days);
  // The pole precesses by 7e-7 rad a day.
  EXPECT_TRUE(now.fixedToPlanet.isApprox(later.fixedToPlanet, 1e-5));
  // A quarter day on, longitude 0 stands where longitude 90 degrees east stood (eastward turn).
  const auto quarter = earthFrameAt(mjd + siderealDay_days / 4);
  EXPECT_TRUE(test::near(quarter.toPlanet(Vector3d::UnitX()), now.toPlanet(Vector3d::UnitZ()),
                         directionTolerance));
  EXPECT_NEAR(sim::flight::earthRotationAngle_rad(mjd), 4.88948754, 1e-12);
}

TEST(EarthFrame, GroundMovesEastAtOmegaTimesTheDistanceFromTheAxis) {
  const auto earth = earthFrameAt(51544.5);
  const double r = sim::flight::earthRadius_m;
  struct Case {
    double lat_deg, speed_m_s;
  };
  for (const Case c : {Case{0, 7.2921149e-5 * r}, Case{60, 7.2921149e-5 * r / 2}, Case{90, 0}}) {
    const double lat = c.lat_deg * std::numbers::pi / 180;
    const Vector3d pos = earth.toPlanet(sim::flight::fixedPositionOf({0.3, lat, r}));
    const Vector3d ground = sim::flight::surfaceVelocity_planet(earth, pos);
    EXPECT_NEAR(ground.norm(), c.speed_m_s, 1e-5) << c.lat_deg;  // omega_E to 8 figures
    if (c.speed_m_s > 0) {
      const auto horizon = sim::flight::localHorizonAt(pos, earth);
      EXPECT_NEAR(ground.normalized().dot(horizon.east_planet), 1, 1e-12) << c.lat_deg;
    }
    // The velocity is that of the turning frame, d/dt (R p_fixed) by a finite difference, but
    // for the precession of the pole, 1e-4 m/s here.
    const double dt_days = 1.0 / 86400;
    const Vector3d p_fixed = earth.toFixed(pos);
    const Vector3d ahead = earthFrameAt(51544.5 + dt_days).toPlanet(p_fixed);
    const Vector3d behind = earthFrameAt(51544.5 - dt_days).toPlanet(p_fixed);
    EXPECT_TRUE(test::near(ground, (ahead - behind) / 2, 1e-3)) << c.lat_deg;
  }
}

TEST(LocalHorizon, EastNorthUpFollowTheRealAxis) {
  const auto earth = earthFrameAt(51544.5);
  const double r = 6.4e6;
  for (const Vector3d& pos : {Vector3d(r, 0, 0), Vector3d(0, r, 0), Vector3d(3e6, -4e6, 4e6)}) {
    const auto horizon = sim::flight::localHorizonAt(pos, earth);
    EXPECT_TRUE(test::near(horizon.up_planet, pos.normalized(), orthonormalTolerance));
    EXPECT_NEAR(horizon.east_planet.dot(horizon.up_planet), 0, orthonormalTolerance);
    EXPECT_NEAR(horizon.north_planet.dot(horizon.up_planet), 0, orthonormalTolerance);
    EXPECT_NEAR(horizon.north_planet.dot(horizon.east_planet), 0, orthonormalTolerance);
    // North leans toward the pole; east is horizontal and square to the pole.
    EXPECT_GT(horizon.north_planet.dot(earth.northPole_planet()), 0);
    EXPECT_NEAR(horizon.east_planet.dot(earth.northPole_planet()), 0, orthonormalTolerance);
  }
}

TEST(SurfaceCoordinates, RoundTripThroughThePlanetFixedFrame) {
  const sim::flight::SurfaceCoordinates where{-1.2, 0.7, 6.371e6};
  const auto back = sim::flight::surfaceCoordinatesOf(sim::flight::fixedPositionOf(where));
  EXPECT_NEAR(back.lng_rad, where.lng_rad, 1e-12);
  EXPECT_NEAR(back.lat_rad, where.lat_rad, 1e-12);
  EXPECT_NEAR(back.radius_m, where.radius_m, 1e-6);
}

}  // namespace
