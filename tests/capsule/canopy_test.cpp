// The chutes' drag factors and canopy turns as the host sees them, step by step.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "sim/runtime/world_step.h"
#include "sim/scenario/scenario_file.h"
#include "tests/capsule/descent_fixture.h"
#include "tests/capsule/design_reference.h"
#include "tests/support/scratch_files.h"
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

// The turn as the canopy's definition computes it, on its own and to the last bit: the unit
// axis toward the canopy's design point (times the reciprocal of its length), its elevation
// e and azimuth a, psi and phi from them with the truncated pi, and the turn's axis and angle.
struct ExactTurn {
  VECTOR3 unitAxis;  // toward the canopy's point, as the record keeps it
  double psi, phi;
  VECTOR3 axis;
  float angle;  // the first turn, from a stored phi of 0
};

ExactTurn exactTurn(const VECTOR3& designOffset, bool brake) {
  namespace design = test::design;
  const VECTOR3 u = design::normalised(design::vesselFrame(designOffset));
  const double e = std::asin(u.z);
  const double c = std::cos(e);
  const double a = std::atan2(u.x / c, u.y / c);
  const double halfPi = design::pi / 2;
  const double psi = brake ? -a : a;
  const double phi = brake ? halfPi - e : -(halfPi - e);
  return {u, psi, phi, _V(std::cos(psi), std::sin(psi), 0), static_cast<float>(phi - 0.0)};
}

const ExactTurn exactBrakeTurn = exactTurn(test::design::brakeChuteMeshOffset, true);
const ExactTurn exactMainTurn = exactTurn(test::design::mainChuteMeshOffset, false);

::testing::AssertionResult isExactly(const Turn& t, const ExactTurn& expected) {
  ::testing::AssertionResult ok = test::near(t.axis, expected.axis, 0);
  if (!ok) return ok << " (axis)";
  if (t.angle != expected.angle)
    return ::testing::AssertionFailure() << "angle " << t.angle << ", want " << expected.angle;
  return ::testing::AssertionSuccess();
}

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

// Before the first step the host integrates, clbkPostCreation gives each drag field what the
// step's formula gives for the chute's state: no starting 0.1 is left for a chute that is not
// out. It turns no canopy and runs no sequencer.
struct PostCreationCase {
  const char* name;
  int brakeDeployed, brakeReleased, mainDeployed, mainReleased;
  double mach;
};

class PostCreationTest : public CanopyTest,
                         public ::testing::WithParamInterface<PostCreationCase> {};

TEST_P(PostCreationTest, DragFieldsHoldTheStepFormulasValueBeforeTheFirstStep) {
  const PostCreationCase& c = GetParam();
  sim.createVisual(v);
  load();
  capsule::CapsuleVessel& record = capsule();
  record.brakeChuteDeployed = c.brakeDeployed;
  record.brakeChuteReleased = c.brakeReleased;
  record.mainChuteDeployed = c.mainDeployed;
  record.mainChuteReleased = c.mainReleased;
  record.brakeChuteMeshIndex = record.mainChuteMeshIndex = test::firstCanopySlot;
  v.mach = c.mach;
  v.altitude_m = 0;  // a sequencer run would release and fire everything
  ASSERT_EQ(record.brakeChuteDrag, 0.1);
  ASSERT_EQ(record.mainChuteDrag, 0.1);

  sim.dispatch(&v, [&] { v.callbacks()->clbkPostCreation(); });
  const double w = chuteWaveDrag(c.mach);
  EXPECT_EQ(record.brakeChuteDrag, c.brakeDeployed != 0 ? (w + 0.1) * 7 : 0.0);
  EXPECT_EQ(record.mainChuteDrag, c.mainDeployed != 0 ? w + 0.1 : 0.0);
  std::vector<std::string> expected;
  for (int out : {c.brakeDeployed, c.mainDeployed})
    if (out != 0) expected.insert(expected.end(), {"GetMachNumber", "oapiGetWaveDrag"});
  EXPECT_EQ(sim.calls().ops(), expected) << "no turn, no sequencer";
  EXPECT_EQ(record.brakeChutePhi, 0.0);
  EXPECT_EQ(record.mainChutePhi, 0.0);
  EXPECT_EQ(record.doorJettisoned, 0);
}

INSTANTIATE_TEST_SUITE_P(ChuteStates, PostCreationTest,
                         ::testing::Values(PostCreationCase{"bothStowed", 0, 0, 0, 0, 0.75},
                                           PostCreationCase{"brakeOutSubsonic", 1, 0, 0, 0, 0.5},
                                           PostCreationCase{"brakeOutOnThePeak", 1, 0, 0, 0, 1.2},
                                           PostCreationCase{"brakeReleasedMainOut", 0, 1, 1, 0,
                                                            0.9},
                                           PostCreationCase{"bothReleased", 0, 1, 0, 1, 0.3},
                                           PostCreationCase{"bothOut", 1, 0, 1, 0, 2.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The default descent's first step, against the same step with the capsule's drag elements
// taken away: only gravity and the airfoil act, to the last bit. A stowed chute's starting
// 0.1 would add some 2.7 m/s and a spin here.
TEST(FirstStep, TheDefaultDescentsFirstStepFeelsNoChuteDrag) {
  constexpr double step_s = 0.01;
  const std::string descent = test::readFile(test::addonDir() / "Scenarios/Nerova/Descent.scn");
  auto firstStep = [&](bool withoutDragElements) {
    sim::Simulation simulation(test::modulesDir());
    simulation.calls().enabled = false;
    sim::loadScenarioText(simulation, descent, "Descent.scn", test::addonDir());
    sim::Vessel& capsule = *simulation.findVessel("Nerova");
    if (withoutDragElements) capsule.dragElements.clear();
    sim::stepWorld(simulation, step_s);
    return std::pair{sim::verticalSpeed_m_s(capsule), capsule.body.angvel_vessel};
  };
  const auto [speed_m_s, spin] = firstStep(false);
  const auto [reference_m_s, referenceSpin] = firstStep(true);
  EXPECT_EQ(speed_m_s, reference_m_s);
  EXPECT_EQ(spin, referenceSpin);
  EXPECT_NEAR(speed_m_s, -220, 0.1) << "gravity and the airfoil change it by centimetres/s";
}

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
  EXPECT_TRUE(isExactly(turnsRequested()[0], exactBrakeTurn));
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
  EXPECT_TRUE(isExactly(turnsRequested()[0], exactMainTurn));
  EXPECT_TRUE(test::near(turnsRequested()[0].axis, _V(1, 0, 0), 0));
}

// Every turn stores its new psi as well as its phi, with or without a visual, so that the
// next save writes them. The stale angles stand for those of an earlier scenario.
TEST_F(CanopyTest, EveryTurnStoresTheNewPsiAndPhiWithoutAVisual) {
  load();
  capsule::CapsuleVessel& c = capsule();
  c.brakeChutePsi = c.mainChutePsi = 0.25;
  c.brakeChutePhi = c.mainChutePhi = 0.5;
  step(9000);  // the brake chute comes out
  step(9000);
  EXPECT_EQ(c.brakeChutePsi, exactBrakeTurn.psi);
  EXPECT_EQ(c.brakeChutePhi, exactBrakeTurn.phi);
  EXPECT_TRUE(test::near(c.brakeChuteAxis, exactBrakeTurn.unitAxis, 0));
  step(4000);  // the main chute comes out
  step(3000);
  EXPECT_EQ(c.mainChutePsi, exactMainTurn.psi);
  EXPECT_EQ(c.mainChutePhi, exactMainTurn.phi);
  EXPECT_TRUE(test::near(c.mainChuteAxis, exactMainTurn.unitAxis, 0));
  EXPECT_EQ(c.brakeChutePsi, exactBrakeTurn.psi) << "kept after the release";
}

TEST_F(CanopyTest, WithTheVisualInactiveTheRecordIsFilledButTheHostIsNotAsked) {
  sim.createVisual(v);
  loadWithBrakeChuteOut();
  capsule().visualActive = 0;

  step(9000);
  EXPECT_TRUE(turnsRequested().empty());
  EXPECT_TRUE(isTurn(recordHeld(), brakeTurn, brakeCanopySlot));
}

// A visual shows every mesh in its file's pose: one made after the chute came out, or made
// anew mid-descent, gets the whole tilt in the next step, whatever the stored angles say.
TEST_F(CanopyTest, WithoutAVisualTheAnglesAreStoredAndANewVisualGetsTheWholeTilt) {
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
  EXPECT_TRUE(isTurn(turnsRequested()[0], brakeTurn, brakeCanopySlot))
      << "the new visual's canopy starts in its file's pose";
}

TEST_F(CanopyTest, AVisualMadeAnewMidDescentTurnsTheCanopyAgainAndKeepsTheStoredAngles) {
  const VISHANDLE first = sim.createVisual(v);
  loadWithBrakeChuteOut();
  step(9000);  // the first visual's turn
  const double storedPhi = capsule().brakeChutePhi;
  sim.destroyVisual(v, first);
  sim.createVisual(v);
  sim.calls().clear();

  step(9000);
  ASSERT_EQ(turnsRequested().size(), 1u);
  EXPECT_TRUE(isTurn(turnsRequested()[0], brakeTurn, brakeCanopySlot));
  EXPECT_EQ(capsule().brakeChutePhi, storedPhi) << "what a save writes is unchanged";
  sim.calls().clear();
  step(9000);
  EXPECT_EQ(turnsRequested()[0].angle, 0.0f) << "turned once per visual";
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
