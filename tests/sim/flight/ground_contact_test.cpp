#include "sim/flight/ground_contact.h"

#include <gtest/gtest.h>

#include <cmath>

#include "sim/flight/planet.h"
#include "tests/support/vector_match.h"

namespace {

using namespace sim::flight;
using Eigen::Vector3d;

constexpr double stiffness = 1e5, damping = 1e4;
constexpr double positionRounding_m = 4e-9;  // a few units in the last place at 6.4e6 m
// The ground is a sphere: a point 1 m off the vertical through the centre of gravity stands
// 1 / (2 R) higher than one below it.
constexpr double curvatureDepth_m = 1 / (2 * earthRadius_m);

// Three points in a ring of radius 1 around the centre of gravity, 0.5 m below it; the
// body's y axis is the local vertical (planet x) at the point (R, 0, 0).
ContactParams ring(double muLng = 0.1, double muLat = 0.5) {
  ContactParams params;
  params.points_vessel = {Vector3d(0, -0.5, 1), Vector3d(-0.866025, -0.5, -0.5),
                          Vector3d(0.866025, -0.5, -0.5)};
  params.stiffness_N_per_m = stiffness;
  params.damping_N_s_per_m = damping;
  params.muLng = muLng;
  params.muLat = muLat;
  return params;
}

// Vessel y along planet +x (up), vessel z along planet +y, vessel x along planet +z.
BodyState standing(double depth_m, const Vector3d& vel_planet = Vector3d::Zero()) {
  BodyState body;
  Eigen::Matrix3d axes;
  axes << Vector3d(0, 0, 1), Vector3d(1, 0, 0), Vector3d(0, 1, 0);
  body.att = Eigen::Quaterniond(axes);
  body.pos_planet = {earthRadius_m + 0.5 - depth_m, 0, 0};
  body.vel_planet = vel_planet;
  return body;
}

const MassProperties heavy{1000, {20, 20, 10}};

TEST(GroundContact, NoLoadsWhileEveryPointIsAboveTheGround) {
  const ContactLoads loads = groundContact(ring(), standing(-0.01), heavy, 0.01);
  EXPECT_EQ(loads.pointsInContact, 0);
  EXPECT_EQ(loads.force_planet, Vector3d::Zero());
}

struct NormalCase {
  const char* name;
  double depth_m;
  double sinkSpeed_m_s;
  double pushPerPoint_N;
};

TEST(GroundContact, EachSunkenPointPushesUpWithSpringAndDamper) {
  const NormalCase cases[] = {
      {"resting", 0.02, 0, stiffness * 0.02},
      {"sinking", 0.02, 1.5, stiffness * 0.02 + damping * 1.5},
      {"rising", 0.02, -0.5, stiffness * 0.02 - damping * 0.5},
      {"deeper than the spring", 1.5, 0, stiffness * 1.0},
  };
  for (const NormalCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ContactLoads loads =
        groundContact(ring(), standing(c.depth_m, {-c.sinkSpeed_m_s, 0, 0}), heavy, 0.01);
    EXPECT_EQ(loads.pointsInContact, 3);
    EXPECT_TRUE(test::near(loads.force_planet, {3 * c.pushPerPoint_N, 0, 0},
                           3 * stiffness * (curvatureDepth_m + positionRounding_m)));
    EXPECT_TRUE(test::near(loads.torque_vessel, Vector3d::Zero(), stiffness * positionRounding_m));
  }
}

struct FrictionCase {
  const char* name;
  Vector3d slip_planet;
  double mu;
};

TEST(GroundContact, FrictionOpposesTheSlipWithTheCoefficientOfItsAxis) {
  // Longitudinal axis p0 - (p1 + p2) / 2 is vessel +z, which is planet +y.
  constexpr double depth_m = 0.05, slip_m_s = 2;
  const FrictionCase cases[] = {
      {"along", {0, slip_m_s, 0}, 0.1},
      {"across", {0, 0, -slip_m_s}, 0.5},
  };
  for (const FrictionCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ContactLoads loads = groundContact(ring(), standing(depth_m, c.slip_planet), heavy, 0.01);
    const double friction_N = 3 * c.mu * stiffness * depth_m * std::sqrt(0.1 * slip_m_s);
    const Vector3d expected = -friction_N * c.slip_planet.normalized();
    EXPECT_TRUE(test::near(loads.force_planet - Vector3d(loads.force_planet.x(), 0, 0), expected,
                           friction_N * (curvatureDepth_m + positionRounding_m) / depth_m));
  }
}

TEST(GroundContact, FrictionIsCappedSoThatNoStepCanReverseTheSlip) {
  // The capsule's coefficients, a hundred thousand, would stop any slip many times over.
  const ContactParams grip = ring(1e5, 1e5);
  constexpr double dt_s = 0.01;
  for (double slip_m_s : {1e-4, 0.5, 30.0}) {
    SCOPED_TRACE(testing::Message() << "slip " << slip_m_s << " m/s");
    const ContactLoads loads = groundContact(grip, standing(0.05, {0, slip_m_s, 0}), heavy, dt_s);
    const double stopped_m_s = -loads.force_planet.y() * dt_s / heavy.mass_kg;
    EXPECT_LE(stopped_m_s, slip_m_s);
    // Only the turn that the push at the feet gives takes the rest: the cap is reached.
    EXPECT_GT(stopped_m_s, 0.9 * slip_m_s);
    EXPECT_NEAR(loads.force_planet.z(), 0, 1e-9 * heavy.mass_kg * slip_m_s / dt_s);
  }
}

}  // namespace
