/*
 * Checks a thruster's force, torque and propellant flow against values worked by hand from one
 * helper's 40000 N engine. Ambient pressure scales the thrust but does not enter the flow.
 */
#include "sim/flight/propulsion.h"

#include <gtest/gtest.h>

#include "tests/support/vector_match.h"

namespace {

using namespace sim::flight;

ThrusterParams engine(double isp0, double ispRef, double pRef_Pa = 1e5) {
  ThrusterParams params;
  params.pos_vessel = {1, 0, -2};
  // The expected force is thrust_N along +z, so keeping this length of 2 would double it and fail.
  params.dir_vessel = {0, 0, 2};  // not normalised
  params.maxThrust_N = 40000;
  params.isp0_m_s = isp0;
  params.ispRef_m_s = ispRef;
  params.pRef_Pa = pRef_Pa;
  return params;
}

struct PressureCase {
  const char* name;
  ThrusterParams thruster;
  double pressure_Pa;
  double scale;
};

TEST(Thruster, ThrustFallsWithAmbientPressureButNeverBelowZero) {
  // A straight line through the vacuum and reference cases would reach 1 - 4/3 = -1/3 at 4e5 Pa,
  // hence the floor at 0.
  const PressureCase cases[] = {
      {"no reference impulse", engine(2600, 0), 101325, 1},
      {"vacuum", engine(3000, 2000), 0, 1},
      {"at the reference pressure", engine(3000, 2000), 1e5, 2000.0 / 3000},
      {"far above it", engine(3000, 2000), 4e5, 0},
  };
  for (const PressureCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(pressureScale(c.thruster, c.pressure_Pa), c.scale);
    Wrench loads;
    addThrustLoads(c.thruster, 0.5, c.pressure_Pa, loads);
    const double thrust_N = 40000 * 0.5 * c.scale;
    EXPECT_TRUE(test::near(loads.force_vessel, {0, 0, thrust_N}, 1e-9));
    // Torque is force x arm, the left-handed order: in vacuum (0, 20000, 0), where arm x force
    // would flip the sign.
    EXPECT_TRUE(test::near(loads.torque_vessel,
                           Eigen::Vector3d(0, 0, thrust_N).cross(Eigen::Vector3d(1, 0, -2)), 1e-9));
  }
}

TEST(Thruster, FlowIsTheVacuumValueWhateverThePressure) {
  // The last argument multiplies the impulse, so 0.8 raises the flow to 20000 / 2400 = 8.33 kg/s.
  EXPECT_DOUBLE_EQ(propellantFlow_kg_s(engine(3000, 2000), 0.5, 0.8), 40000 * 0.5 / (0.8 * 3000));
}

// A thruster made without a specific impulse flows at the default 5e4 m/s.
TEST(Thruster, WithoutAnImpulseFlowsAtTheDefaultOne) {
  EXPECT_DOUBLE_EQ(propellantFlow_kg_s(engine(0, 0), 1, 1), 40000 / 5e4);
}

}  // namespace
