// The chutes' drag factors and canopy turns as the host sees them, step by step.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/capsule/descent_fixture.h"
#include "tests/support/vector_match.h"

namespace {

using ::testing::ElementsAre;

// A turn request as plain fields, out of the byte-packed host record.
struct Turn {
  VECTOR3 ref, axis;
  float angle;
  int nmesh, ngrp, kind;
};

Turn unpack(const MESHGROUP_TRANSFORM& t) {
  return {t.P.rotparam.ref,
          t.P.rotparam.axis,
          t.P.rotparam.angle,
          t.nmesh,
          t.ngrp,
          static_cast<int>(t.transform)};
}

// The turn that swings a canopy hanging at design point minus centre of gravity `d` into
// place: about the horizontal axis across d, by d's angle from the vessel's +z axis. Brake
// canopy: ~1.1024 rad about ~(0.8793, 0.4763, 0). Main canopy: ~-0.3805 rad about (1, 0, 0);
// its tilt has the opposite sense.
struct ExpectedTurn {
  VECTOR3 axis;
  double angle;
};

ExpectedTurn swingInto(const VECTOR3& d, double sense) {
  const double across = std::hypot(d.x, d.y);
  return {_V(d.y / across, -d.x / across, 0), sense * std::acos(d.z / length(d))};
}

const ExpectedTurn brakeTurn = swingInto(_V(-0.467, 0.862, 0.496), +1);
const ExpectedTurn mainTurn = swingInto(_V(0, 0.4, 1.0), -1);

// The capsule forms the axis from sine and cosine of an azimuth, the test by division: a few
// roundings apart.
constexpr double axisTolerance = 1e-12;
// The angle travels as a float: two float steps near 1 rad.
constexpr double angleTolerance_rad = 2.4e-7;

constexpr int brakeCanopySlot = test::firstCanopySlot;
constexpr int mainCanopySlot = test::firstCanopySlot;  // the brake canopy's slot, freed

::testing::AssertionResult isTurn(const Turn& t, const ExpectedTurn& expected, int nmesh) {
  constexpr int wholeMesh = -1;
  constexpr int rotate = MESHGROUP_TRANSFORM::ROTATE;
  ::testing::AssertionResult ok = test::near(t.ref, _V(0, 0, 0), 0);
  if (!ok) return ok << " (reference point)";
  ok = test::near(t.axis, expected.axis, axisTolerance);
  if (!ok) return ok << " (axis)";
  if (!(std::fabs(t.angle - expected.angle) <= angleTolerance_rad))
    return ::testing::AssertionFailure() << "angle " << t.angle << ", want " << expected.angle;
  if (t.nmesh != nmesh || t.ngrp != wholeMesh || t.kind != rotate)
    return ::testing::AssertionFailure() << "mesh " << t.nmesh << " group " << t.ngrp << " kind "
                                         << t.kind << ", want " << nmesh << " -1 " << rotate;
  return ::testing::AssertionSuccess();
}

class CanopyTest : public test::DescentFixture {
 protected:
  // The turn requests made to the host since the log was last emptied.
  std::vector<Turn> turnsRequested() {
    std::vector<Turn> turns;
    for (const sim::Call& call : sim.calls().named("MeshgroupTransform"))
      turns.push_back(unpack(std::get<sim::TransformArg>(call.args[1]).value));
    return turns;
  }
  Turn recordHeld() const { return unpack(capsule().canopyTransform); }
  // Whether any visual's copy of a mesh has left its file's pose.
  bool meshTurnedByHost() const {
    for (const sim::Visual* visual : v.visuals)
      for (const sim::MeshCopy& copy : visual->meshes)
        if (copy.mesh && sim::formatMesh(copy.geometry) != sim::formatMesh(copy.mesh->data))
          return true;
    return false;
  }

  // Loaded and, through the sequencer, brought to the step after the brake chute came out.
  void loadWithBrakeChuteOut() {
    load();
    step(9000);
    sim.calls().clear();
  }
};

TEST_F(CanopyTest, ChuteThatIsNotOutHasNoDragAndCostsNoMachQuery) {
  load();
  EXPECT_THAT(stepCalls(20000), ElementsAre("GetAltitude"));
  EXPECT_EQ(capsule().brakeChuteDrag, 0.0);
  EXPECT_EQ(capsule().mainChuteDrag, 0.0);

  step(9000);
  step(9000);
  EXPECT_NE(capsule().brakeChuteDrag, 0.0);
  EXPECT_EQ(bufferedKey(0x1F, false), 1);  // S released: the brake chute is cut away
  sim.calls().clear();
  EXPECT_THAT(stepCalls(5000), ElementsAre("GetAltitude", "DetachChild door 10"));
  EXPECT_EQ(capsule().brakeChuteDrag, 0.0);
}

// The host's wave-drag profile with the chutes' constants.
double chuteWaveDrag(double mach) {
  constexpr double m1 = 0.8, m2 = 0.98, m3 = 1.314, peak = 0.28;
  if (mach < m1) return 0;
  if (mach < m2) return peak * (mach - m1) / (m2 - m1);
  if (mach < m3) return peak;
  return peak * std::sqrt((m3 * m3 - 1) / (mach * mach - 1));
}

class ChuteDragTest : public CanopyTest, public ::testing::WithParamInterface<double> {};

TEST_P(ChuteDragTest, BothChutesTakeTheirFactorFromTheWaveDragAtThisStepsMachNumber) {
  const double mach = GetParam();
  load();
  capsule().brakeChuteDeployed = 1;  // both out at once: only a scenario gets there
  capsule().mainChuteDeployed = 1;
  step(20000, mach);

  const double w = chuteWaveDrag(mach);
  EXPECT_DOUBLE_EQ(capsule().brakeChuteDrag, (w + 0.1) * 7);
  EXPECT_DOUBLE_EQ(capsule().mainChuteDrag, w + 0.1);
  EXPECT_THAT(sim.calls().ops(), ElementsAre("GetMachNumber", "oapiGetWaveDrag", "GetMachNumber",
                                             "oapiGetWaveDrag", "GetAltitude"));
  for (const sim::Call& call : sim.calls().named("oapiGetWaveDrag")) {
    std::vector<double> args;
    for (const sim::CallArg& a : call.args) args.push_back(std::get<double>(a));
    EXPECT_THAT(args, ElementsAre(mach, 0.8, 0.98, 1.314, 0.28));
  }
}

// Below the onset (w = 0: factors 0.7 and 0.1), at it, on the rise, at the peak, past it.
INSTANTIATE_TEST_SUITE_P(Mach, ChuteDragTest, ::testing::Values(0.0, 0.8, 0.89, 1.2, 2.0));

TEST_F(CanopyTest, BrakeCanopyIsTurnedByItsWholeTiltOnceAndByNothingAfter) {
  const VISHANDLE own = sim.createVisual(v);
  loadWithBrakeChuteOut();
  EXPECT_TRUE(turnsRequested().empty()) << "the chute came out after this step's turns";

  step(9000);
  const std::vector<sim::Call> calls = sim.calls().named("MeshgroupTransform");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(std::get<sim::HandleArg>(calls[0].args[0]).serial,
            sim::fromHandle<sim::Visual>(own)->serial);
  EXPECT_TRUE(isTurn(turnsRequested()[0], brakeTurn, brakeCanopySlot));
  EXPECT_TRUE(std::get<bool>(calls[0].result)) << "the host turned the canopy mesh";
  sim.calls().clear();

  step(9000);
  ASSERT_EQ(turnsRequested().size(), 1u);
  EXPECT_TRUE(isTurn(turnsRequested()[0], {brakeTurn.axis, 0.0}, brakeCanopySlot));
  EXPECT_EQ(turnsRequested()[0].angle, 0.0f);
}

TEST_F(CanopyTest, MainCanopyIsTurnedTheOtherWayAboutTheXAxis) {
  sim.createVisual(v);
  loadWithBrakeChuteOut();
  step(4000);  // brake chute cut away, main chute out
  sim.calls().clear();

  step(3000);
  ASSERT_EQ(turnsRequested().size(), 1u);
  EXPECT_TRUE(isTurn(turnsRequested()[0], mainTurn, mainCanopySlot));
  EXPECT_TRUE(test::near(turnsRequested()[0].axis, _V(1, 0, 0), 0));
}

TEST_F(CanopyTest, WithTheVisualInactiveTheRecordIsFilledButTheHostIsNotAsked) {
  sim.createVisual(v);
  loadWithBrakeChuteOut();
  capsule().visualActive = 0;

  step(9000);
  EXPECT_TRUE(turnsRequested().empty());
  EXPECT_TRUE(isTurn(recordHeld(), brakeTurn, brakeCanopySlot));
}

TEST_F(CanopyTest, WithoutAVisualTheAnglesAreStoredAndTheCanopyIsNeverTurned) {
  loadWithBrakeChuteOut();
  step(9000);

  MESHGROUP_TRANSFORM untouched;
  std::memset(&untouched, 0, sizeof untouched);
  EXPECT_EQ(std::memcmp(&capsule().canopyTransform, &untouched, sizeof untouched), 0);
  EXPECT_NEAR(capsule().brakeChutePhi, brakeTurn.angle, axisTolerance);
  EXPECT_TRUE(turnsRequested().empty());

  sim.createVisual(v);
  step(9000);
  ASSERT_EQ(turnsRequested().size(), 1u);
  EXPECT_EQ(turnsRequested()[0].angle, 0.0f) << "the tilt was spent while there was no visual";
}

TEST_F(CanopyTest, WithBothChutesOutTheBrakeCanopyGoesFirstAndTheMainOneStaysInTheRecord) {
  constexpr int brakeIndex = 7, mainIndex = 8;  // as a scenario may leave them
  sim.createVisual(v);
  load();
  capsule().brakeChuteDeployed = 1;
  capsule().brakeChuteMeshIndex = brakeIndex;
  capsule().mainChuteDeployed = 1;
  capsule().mainChuteMeshIndex = mainIndex;

  step(20000);
  EXPECT_THAT(sim.calls().ops(),
              ElementsAre("GetMachNumber", "oapiGetWaveDrag", "MeshgroupTransform", "GetMachNumber",
                          "oapiGetWaveDrag", "MeshgroupTransform", "GetAltitude"));
  const std::vector<Turn> turns = turnsRequested();
  ASSERT_EQ(turns.size(), 2u);
  EXPECT_TRUE(isTurn(turns[0], brakeTurn, brakeIndex));
  EXPECT_TRUE(isTurn(turns[1], mainTurn, mainIndex));
  EXPECT_TRUE(isTurn(recordHeld(), mainTurn, mainIndex));
}

TEST_F(CanopyTest, BrakeChuteOutWithoutAMeshPassesIndexMinusOneAndTheHostTouchesNothing) {
  sim.createVisual(v);
  load();
  capsule().brakeChuteDeployed = 1;  // as a scenario with "BRAKESHUTE 1" and no index leaves it

  step(20000);
  EXPECT_DOUBLE_EQ(capsule().brakeChuteDrag, 0.7) << "the drag acts all the same";
  const std::vector<sim::Call> calls = sim.calls().named("MeshgroupTransform");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(isTurn(turnsRequested()[0], brakeTurn, -1));
  EXPECT_FALSE(std::get<bool>(calls[0].result));
  EXPECT_FALSE(meshTurnedByHost());
}

}  // namespace
