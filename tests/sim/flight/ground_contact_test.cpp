#include "sim/flight/ground_contact.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "sim/flight/planet.h"
#include "tests/support/vector_match.h"

namespace {

using namespace sim::flight;
using Eigen::Vector3d;

constexpr double stiffness = 1e5, damping = 1e4;
const Vector3d stillGround = Vector3d::Zero();
constexpr double h_s = 0.01;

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
  const ContactLoads loads = groundContact(ring(), standing(-0.01), stillGround, heavy, h_s);
  EXPECT_EQ(loads.pointsInContact, 0);
  EXPECT_EQ(loads.force_vessel, Vector3d::Zero());
  EXPECT_EQ(loads.torque_vessel, Vector3d::Zero());
}

// N = k d - c u_n at each point, along the normal (vessel +y here), not clipped at 0: a point
// leaving the ground fast pulls.
TEST(GroundContact, EachSunkenPointPushesWithSpringAndDamperUnclipped) {
  struct Case {
    double depth_m, upSpeed_m_s;
  };
  for (const Case c : {Case{0.02, 0}, Case{0.02, -0.5}, Case{0.02, 3}, Case{1.5, 0}}) {
    const ContactLoads loads = groundContact(
        ring(0, 0), standing(c.depth_m, Vector3d(c.upSpeed_m_s, 0, 0)), stillGround, heavy, h_s);
    EXPECT_EQ(loads.pointsInContact, 3);
    const double spring_depth_m = std::min(c.depth_m, 1.0);  // capped at 1 m
    const double expected_N = 3 * (stiffness * spring_depth_m - damping * c.upSpeed_m_s);
    // The sphere's curvature lifts the points off the axis by 1 / (2 R) m.
    EXPECT_NEAR(loads.force_vessel.y(), expected_N, 0.1) << c.depth_m << " " << c.upSpeed_m_s;
    EXPECT_NEAR(loads.force_vessel.x(), 0, 1e-6);
    EXPECT_NEAR(loads.force_vessel.z(), 0, 1e-6);
  }
}

// Per point and axis: -sgn(u) mu k min(d, 0.1) s(u), s(u) = sqrt(0.1 |u|) below 10 m/s. The
// long axis is vessel +z (p0 - (p1 + p2) / 2), the cross axis n x e_lon = vessel +x here.
TEST(GroundContact, FrictionPerAxisWithTheSlipLaw) {
  struct Case {
    const char* name;
    Vector3d slip_vessel;  // vessel frame
    double depth_m;
    Vector3d expected_vessel;
  };
  const double mu_lng = 0.2, mu_lat = 0.6;
  const auto grip = [](double depth_m) { return 3 * stiffness * std::min(depth_m, 0.1); };
  const Case cases[] = {
      {"along, slow", {0, 0, 0.4}, 0.05, {0, 0, -mu_lng * grip(0.05) * std::sqrt(0.04)}},
      {"along, fast, deep", {0, 0, -12}, 0.3, {0, 0, mu_lng * grip(0.3)}},
      {"across, slow", {2.5, 0, 0}, 0.05, {-mu_lat * grip(0.05) * std::sqrt(0.25), 0, 0}},
      {"both",
       {-1, 0, 1},
       0.05,
       {mu_lat * grip(0.05) * std::sqrt(0.1), 0, -mu_lng * grip(0.05) * std::sqrt(0.1)}},
  };
  // Vessel frame to planet frame of the standing body: x -> +z, y -> +x, z -> +y.
  for (const Case& c : cases) {
    const Vector3d vel_planet(c.slip_vessel.y(), c.slip_vessel.z(), c.slip_vessel.x());
    const ContactLoads loads = groundContact(ring(mu_lng, mu_lat), standing(c.depth_m, vel_planet),
                                             stillGround, heavy, 1e-6);  // a cap far away
    EXPECT_NEAR(loads.force_vessel.x(), c.expected_vessel.x(), 1e-2) << c.name;
    EXPECT_NEAR(loads.force_vessel.z(), c.expected_vessel.z(), 1e-2) << c.name;
  }
}

// The slip is measured against the ground's own velocity: riding along with it, no friction.
TEST(GroundContact, SlipIsRelativeToTheMovingGround) {
  const Vector3d ground_planet(0, 300, 0);
  const ContactLoads loads =
      groundContact(ring(), standing(0.05, ground_planet), ground_planet, heavy, h_s);
  EXPECT_NEAR(loads.force_vessel.z(), 0, 1e-9);
  EXPECT_NEAR(loads.force_vessel.x(), 0, 1e-9);
}

// Each axis's sum is capped at -m V / h when it opposes V and exceeds it; with V = 0 the axis
// carries no friction.
TEST(GroundContact, EachAxisIsCappedSoThatNoSubstepCanReverseTheSlip) {
  const MassProperties light{10, Vector3d(2, 2, 2)};
  const ContactLoads slow =
      groundContact(ring(0.5, 0.5), standing(0.05, Vector3d(0, 0.2, 0)), stillGround, light, h_s);
  EXPECT_NEAR(slow.force_vessel.z(), -light.mass_kg * 0.2 / h_s, 1e-9);
  EXPECT_NEAR(slow.force_vessel.x(), 0, 1e-12);  // no slip across: nothing there
}

// The torque may turn the body by at most 10 degrees within one sub-step.
TEST(GroundContact, TorqueIsCappedToTenDegreesASubstep) {
  const MassProperties light{10, Vector3d(0.5, 0.5, 0.5)};
  ContactParams oneSided = ring(0, 0);
  oneSided.points_vessel[1] = oneSided.points_vessel[2] = Vector3d(0, 0.5, 0);  // above
  const double h = 0.05;
  const ContactLoads loads = groundContact(oneSided, standing(0.2), stillGround, light, h);
  const Vector3d angaccel = loads.torque_vessel / light.mass_kg / 0.5;
  EXPECT_NEAR(angaccel.norm() * h * h, 10 * std::numbers::pi / 180, 1e-5);
}

TEST(GroundContact, LookedForWithinTwiceTheSizeAndNoFurtherThan10Km) {
  EXPECT_TRUE(withinContactRange(19.9, 10));
  EXPECT_FALSE(withinContactRange(20.1, 10));
  EXPECT_TRUE(withinContactRange(9999, 1e4));
  EXPECT_FALSE(withinContactRange(10001, 1e4));
}

TEST(GroundContact, FlagSetByAPointBelowTheGroundPlane) {
  EXPECT_TRUE(belowGroundPlane(ring(), standing(0.001)));
  EXPECT_FALSE(belowGroundPlane(ring(), standing(-0.001)));
}

}  // namespace
