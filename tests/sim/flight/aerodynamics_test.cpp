/*
 * Checks the forces and torques that moving air puts on a vessel, in vessel axes with z forward.
 * Each test turns a velocity and an air density into an Airflow, hands it to the function under
 * test and compares the result with loads worked out from the pressure, area and coefficients.
 * Airfoil and drag element loads are added into a Wrench, so each case starts with a fresh one.
 * Airfoil coefficients come from a probe whose static fields hold both its answers and the last
 * question it was asked.
 */
#include "sim/flight/aerodynamics.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/vector_match.h"

namespace {

using namespace sim::flight;
using Eigen::Vector3d;

// Used as a fraction: tests multiply it by the size of the load, so 1e5 N may be off by 1e-4 N.
constexpr double rounding = 1e-9;  // loads of order 1e5 N, formed in a few operations

// Constant coefficients; remembers what it was asked.
struct CoefficientProbe {
  // Static, so that the static function below can reach them without an object. A value set by one
  // test therefore stays until reset() runs.
  static inline double cl = 0, cm = 0, cd = 0;
  static inline double aoa = 0, mach = 0, reynolds = 0;
  static void reset() {
    cl = 0.5;
    cm = 0.1;
    cd = 0.8;
    aoa = mach = reynolds = 0;
  }
  static void function(double a, double m, double re, double* l, double* mo, double* d) {
    aoa = a;
    mach = m;
    reynolds = re;
    *l = cl;
    *mo = cm;
    *d = cd;
  }
};

// At the default density of 1, a speed of 100 m/s gives a dynamic pressure of 0.5 * 1 * 100 * 100
// = 5000 Pa.
Airflow flowAt(const Vector3d& vel_vessel, double density = 1.0, double temperature_K = 250) {
  return airflowOf(vel_vessel, AtmosphereSample{temperature_K, 0, density});
}

// The tests repeat this chord of 2 and area of 3 as plain numbers in their expected loads, so
// change them together.
AirfoilParams airfoil(LiftPlane plane, const Vector3d& ref = Vector3d::Zero()) {
  AirfoilParams params;
  params.plane = plane;
  params.ref_vessel = ref;
  params.coefficients = &CoefficientProbe::function;
  params.chord_m = 2;
  params.area_m2 = 3;
  return params;
}

struct AirfoilCase {
  const char* name;
  LiftPlane plane;
  Vector3d vel_vessel;
  double aoa_rad;
  Vector3d liftDir;
  Vector3d momentAxis;  // +x for a vertical airfoil, +y for a horizontal one
};

// Lift stands at a right angle to the velocity: (0, 100, 30) . (0, -30, 100) = 0. Falling tail
// first gives atan2(100, -40), about 1.95 rad; a plain arctangent of the ratio would lose that
// quadrant.
const AirfoilCase airfoilCases[] = {
    {"vertical, sinking",
     LiftPlane::Vertical,
     {0, -30, 100},
     std::atan2(30, 100),
     Vector3d(0, 100, 30).normalized(),
     {1, 0, 0}},
    {"vertical, falling tail first",
     LiftPlane::Vertical,
     {0, -100, -40},
     std::atan2(100, -40),
     Vector3d(0, -40, 100).normalized(),
     {1, 0, 0}},
    {"horizontal, slipping left",
     LiftPlane::Horizontal,
     {-30, 0, 100},
     std::atan2(30, 100),
     Vector3d(100, 0, 30).normalized(),
     {0, 1, 0}},
};

class Airfoil : public ::testing::Test {
 protected:
  void SetUp() override { CoefficientProbe::reset(); }
};

TEST_F(Airfoil, LiftDragAndMomentInItsPlane) {
  for (const AirfoilCase& c : airfoilCases) {
    SCOPED_TRACE(c.name);
    const Airflow flow = flowAt(c.vel_vessel, 0.9);
    Wrench loads;
    addAirfoilLoads(airfoil(c.plane), flow, loads);

    const double qS = flow.dynamicPressure_Pa * 3;
    const Vector3d along = c.vel_vessel.normalized();
    EXPECT_NEAR(CoefficientProbe::aoa, c.aoa_rad, 1e-15);
    EXPECT_NEAR(loads.force_vessel.dot(along), -CoefficientProbe::cd * qS, rounding * qS);
    // With the part along the airspeed taken out, what is left of the force is the lift alone.
    EXPECT_TRUE(test::near(loads.force_vessel - loads.force_vessel.dot(along) * along,
                           CoefficientProbe::cl * qS * c.liftDir, rounding * qS));
    EXPECT_TRUE(test::near(loads.torque_vessel, CoefficientProbe::cm * qS * 2 * c.momentAxis,
                           rounding * qS));
  }
}

TEST_F(Airfoil, CoefficientsSeeMachAndReynoldsNumber) {
  const Airflow flow = flowAt({0, 0, 340}, 0.5, 300);
  Wrench loads;
  addAirfoilLoads(airfoil(LiftPlane::Vertical), flow, loads);
  // The divisor is the speed of sound, about 347 m/s at 300 K, so Mach is about 0.98.
  EXPECT_DOUBLE_EQ(CoefficientProbe::mach, 340 / std::sqrt(1.4 * 286.91 * 300));
  EXPECT_DOUBLE_EQ(CoefficientProbe::reynolds, 0.5 * 340 * 2 / 1.7894e-5);
}

TEST_F(Airfoil, ForceAtItsReferencePointTurnsTheVesselAsFCrossR) {
  // Pure lift, up, at a point ahead of the centre of gravity: the nose rises, which is +x.
  CoefficientProbe::cd = 0;
  // With no drag and no moment coefficient, any torque can come only from the lift acting at its
  // arm.
  CoefficientProbe::cm = 0;
  const Airflow flow = flowAt({0, 0, 100});
  Wrench loads;
  addAirfoilLoads(airfoil(LiftPlane::Vertical, {0, 0, 2}), flow, loads);
  const double lift_N = 0.5 * flow.dynamicPressure_Pa * 3;
  EXPECT_TRUE(test::near(loads.force_vessel, {0, lift_N, 0}, rounding * lift_N));
  // (0, L, 0) x (0, 0, 2) = (2L, 0, 0), whereas r x F would turn the nose down. Here L is 0.5 *
  // 5000 * 3 = 7500 N and the torque 15000 N m.
  EXPECT_TRUE(test::near(loads.torque_vessel, {2 * lift_N, 0, 0}, rounding * lift_N));
}

TEST(LiftingBody, NoAerodynamicForceWhileForwardAirspeedIsExactlyZero) {
  // The vessel still moves at about 54 m/s across its z axis, so it is not at rest in the air.
  const Airflow flow = flowAt({20, -50, 0});
  Wrench loads;
  addAirfoilLoads(airfoil(LiftPlane::Vertical), flow, loads);
  addDragElementLoads(1, 10, {0, 1, 0}, flow, loads);
  EXPECT_EQ(loads.force_vessel, Vector3d::Zero());
  EXPECT_EQ(loads.torque_vessel, Vector3d::Zero());
}

TEST(DragElement, PullsAgainstTheAirspeedAtItsPointAndRestsAtZero) {
  const Airflow flow = flowAt({0, -60, -80});
  const Vector3d ref(0, 1, 0);
  Wrench loads;
  addDragElementLoads(0, 1000, ref, flow, loads);
  EXPECT_EQ(loads.force_vessel, Vector3d::Zero());

  // The same Wrench serves again because the zero coefficient above left it empty. The speed is
  // 100 m/s, so the drag is 0.7 * 14 * 5000 = 49000 N, and its z part of 39200 N at 1 m gives a
  // torque of -39200 N m about x.
  addDragElementLoads(0.7, 14, ref, flow, loads);
  const Vector3d expected = -0.7 * 14 * flow.dynamicPressure_Pa * Vector3d(0, -0.6, -0.8);
  EXPECT_TRUE(test::near(loads.force_vessel, expected, rounding * expected.norm()));
  EXPECT_TRUE(test::near(loads.torque_vessel, expected.cross(ref), rounding * expected.norm()));
}

TEST(LiftingBody, RotationalDampingIsCappedSoThatNoStepReversesTheRotation) {
  const Airflow flow = flowAt({0, 0, 70}, 1.2);
  const Vector3d angvel(0.2, -0.1, 0.05);
  const Vector3d pmi(0.73, 0.73, 0.42);
  constexpr double mass_kg = 2800, dt_s = 0.01;
  // Formed with 100 m/s although the flow is at 70, so this is not the flow's dynamic pressure
  // times the area.
  const double pressureArea = 0.5 * 1.2 * 100 * 100 * 2.9;

  const Vector3d gentle(1e-6, 1e-6, 1e-6);
  EXPECT_TRUE(test::near(liftingBodyDamping(gentle, 2.9, flow, angvel, pmi, mass_kg, dt_s),
                         -pressureArea * 1e-6 * angvel, 1e-12));
  const Vector3d strong(100, 100, 100);
  // Mass times pmi is the moment of inertia, so this torque stops the rotation in exactly one
  // step. About x the uncapped value would be 17400 * 100 * 0.2 = 348000, against a cap of 2800 /
  // 0.01 * 0.73 * 0.2 = 40880.
  EXPECT_TRUE(test::near(liftingBodyDamping(strong, 2.9, flow, angvel, pmi, mass_kg, dt_s),
                         -(mass_kg / dt_s) * pmi.cwiseProduct(angvel), 1e-9));
}

struct BodyDragCase {
  const char* name;
  Vector3d vel_vessel;
  double area_m2;  // the bracket: sum of CW_i C_i |v_i| / 2
};

// The forward coefficient counts whichever way the body moves along z.
TEST(PlainBody, DragUsesTheForwardCoefficientWhateverTheAxialSign) {
  BodyDragParams body;
  body.crossSections_m2 = {2, 3, 4};
  body.cwZPos = 0.1;
  body.cwX = 0.5;
  body.cwY = 0.7;
  // The oblique speed is 50, so the y and z shares are 0.6 and 0.8 and the area is 0.5 * (1.26 +
  // 0.32) = 0.79.
  const BodyDragCase cases[] = {
      {"forward", {0, 0, 50}, 0.5 * 0.1 * 4},
      {"backward", {0, 0, -50}, 0.5 * 0.1 * 4},
      {"sideways", {-50, 0, 0}, 0.5 * 0.5 * 2},
      {"oblique", {0, 30, -40}, 0.5 * (0.7 * 3 * 0.6 + 0.1 * 4 * 0.8)},
  };
  for (const BodyDragCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Airflow flow = flowAt(c.vel_vessel, 1.1);
    const Vector3d expected = -flow.dynamicPressure_Pa * c.area_m2 * c.vel_vessel.normalized();
    EXPECT_TRUE(test::near(bodyDrag(body, flow), expected, rounding * expected.norm()));
  }
  EXPECT_EQ(bodyDrag(body, flowAt(Vector3d::Zero())), Vector3d::Zero());
  // A speed this close to zero counts as rest: the drag is exactly zero, not merely tiny.
  EXPECT_EQ(bodyDrag(body, flowAt({0, 0, 0.5e-8})), Vector3d::Zero());
}

// Without an area of its own an airfoil works with the vessel's cross section seen along the
// airspeed, and gives no moment; a horizontal one takes the z cross section twice.
TEST_F(Airfoil, WithoutAnAreaUsesTheProjectedCrossSectionAndNoMoment) {
  struct Case {
    LiftPlane plane;
    Vector3d vel_vessel;
    double area_m2;
  };
  const Vector3d cs(2, 3, 5);
  // Both speeds are 100, with shares of 0.8 and 0.6. The vertical airfoil gets 4 + 1.8 = 5.8; the
  // horizontal one gets 4 + 3 = 7, where the x cross section would have given 5.2.
  for (const Case& c : {Case{LiftPlane::Vertical, {0, -60, 80}, 0.8 * 5 + 0.6 * 3},
                        Case{LiftPlane::Horizontal, {-60, 0, 80}, 0.8 * 5 + 0.6 * 5}}) {
    sim::flight::AirfoilParams params = airfoil(c.plane);
    params.area_m2 = 0;
    params.crossSections_m2 = cs;
    const Airflow flow = flowAt(c.vel_vessel, 0.9);
    Wrench loads;
    addAirfoilLoads(params, flow, loads);
    const double qS = flow.dynamicPressure_Pa * c.area_m2;
    EXPECT_NEAR(loads.force_vessel.dot(c.vel_vessel.normalized()), -CoefficientProbe::cd * qS,
                rounding * qS);
    // The probe still answers with a cm of 0.1, so the zero torque comes from the missing area.
    EXPECT_EQ(loads.torque_vessel, Vector3d::Zero());
  }
}

}  // namespace
