// The descent sequence as the host sees it: the requests of each altitude band, the path down
// through the bands, the guards of the events, the four keys and the tracking of the visual.
#include "capsule/descent_sequence.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "capsule/design_points.h"
#include "tests/capsule/descent_fixture.h"
#include "tests/capsule/design_reference.h"
#include "tests/support/vector_match.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using Calls = std::vector<std::string>;

// The requests of each band as a fresh capsule makes them. A loaded capsule holds its body and
// door meshes in slots 0 and 1, so each canopy is added at slot 2, the brake canopy's freed
// before the main canopy is added.
const Calls altitudeRead = {"GetAltitude"};
const Calls doorBand = {"DetachChild door 10", "AddMesh brakeCanopy (-0.467, 0.862, 0.496)"};
const Calls mainChuteBand = {"DelMesh 2 false", "AddMesh mainCanopy (0, 0.4, 1)"};
const Calls shieldBand = {"DetachChild shield 10"};
const Calls landingBand = {"DelMesh 2 false", "SetThrusterLevel engine0 1",
                           "SetThrusterLevel engine1 1", "SetThrusterLevel engine2 1",
                           "SetThrusterLevel engine3 1"};

Calls joined(std::initializer_list<Calls> parts) {
  Calls all;
  for (const Calls& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

double justAbove(double threshold_m) {
  return std::nextafter(threshold_m, std::numeric_limits<double>::infinity());
}

struct ThresholdCase {
  const char* name;
  double altitude_m;
  Calls calls;
};

class ThresholdTest : public test::DescentFixture,
                      public ::testing::WithParamInterface<ThresholdCase> {};

TEST_P(ThresholdTest, OneStepFromConstructionRequestsTheBandsAtOrBelowTheAltitude) {
  load();
  EXPECT_THAT(stepCalls(GetParam().altitude_m), ElementsAreArray(GetParam().calls));
}

INSTANTIATE_TEST_SUITE_P(
    Bands, ThresholdTest,
    ::testing::Values(
        ThresholdCase{"Above10000", justAbove(10000), altitudeRead},
        ThresholdCase{"At10000", 10000, joined({altitudeRead, doorBand})},
        ThresholdCase{"Above4000", justAbove(4000), joined({altitudeRead, doorBand})},
        ThresholdCase{"At4000", 4000, joined({altitudeRead, doorBand, mainChuteBand})},
        ThresholdCase{"Above20", justAbove(20), joined({altitudeRead, doorBand, mainChuteBand})},
        ThresholdCase{"At20", 20, joined({altitudeRead, doorBand, mainChuteBand, shieldBand})},
        ThresholdCase{"Above4", justAbove(4),
                      joined({altitudeRead, doorBand, mainChuteBand, shieldBand})},
        ThresholdCase{"At4", 4,
                      joined({altitudeRead, doorBand, mainChuteBand, shieldBand, landingBand})},
        ThresholdCase{"NotANumber", std::numeric_limits<double>::quiet_NaN(),
                      joined({altitudeRead, doorBand, mainChuteBand, shieldBand, landingBand})}),
    [](const auto& info) { return std::string(info.param.name); });

using DescentTest = test::DescentFixture;

TEST_F(DescentTest, FirstStepAtFourMetresEndsWithBothChutesReleasedAndNoCanopyMesh) {
  load();
  step(4);

  const capsule::CapsuleVessel& c = capsule();
  EXPECT_EQ(c.doorJettisoned, 1);
  EXPECT_EQ(c.brakeChuteDeployed, 0);
  EXPECT_EQ(c.brakeChuteReleased, 1);
  EXPECT_EQ(c.mainChuteDeployed, 0);
  EXPECT_EQ(c.mainChuteReleased, 1);
  EXPECT_EQ(c.brakeChuteMeshIndex, test::firstCanopySlot) << "kept after the release";
  EXPECT_EQ(c.mainChuteMeshIndex, test::firstCanopySlot) << "kept after the release";
  for (std::size_t slot = test::firstCanopySlot; slot < v.meshes.size(); ++slot)
    EXPECT_EQ(v.meshes[slot].mesh, nullptr) << "canopy mesh left in slot " << slot;
  for (const auto& engine : v.thrusters) EXPECT_EQ(engine->level, 1.0);
}

TEST_F(DescentTest,
       FromAboveTenKilometresToBelowFourTheChutesComeOutOnceAndTheDoorIsAskedForEveryStep) {
  load();
  sim::Vessel& door = hangChildOn(capsule().attachDoor);

  EXPECT_THAT(stepCalls(12000), ElementsAreArray(altitudeRead));

  step(9000);
  EXPECT_TRUE(std::get<bool>(sim.calls().named("DetachChild").at(0).result)) << "a door to free";
  EXPECT_EQ(door.parentLink(), nullptr) << "the door flies on its own";
  EXPECT_EQ(sim::fromHandle<sim::Attachment>(capsule().attachDoor)->child, nullptr);
  EXPECT_EQ(capsule().brakeChuteDeployed, 1);
  sim.calls().clear();

  // One chute is out: its drag is asked for before the sequencer reads the altitude.
  const Calls oneChuteOut = {"GetMachNumber", "oapiGetWaveDrag 0 0.8 0.98 1.314 0.28",
                             "GetAltitude", "DetachChild door 10"};
  for (double altitude_m : {8000.0, 6000.0, justAbove(4000)})
    EXPECT_THAT(stepCalls(altitude_m), ElementsAreArray(oneChuteOut)) << altitude_m << " m";

  // The brake chute's release and the main chute's deployment come in the same step.
  EXPECT_THAT(stepCalls(4000), ElementsAreArray(joined({oneChuteOut, mainChuteBand})));

  for (double altitude_m : {3000.0, 1000.0})
    EXPECT_THAT(stepCalls(altitude_m), ElementsAreArray(oneChuteOut)) << altitude_m << " m";
}

// The shield's and the engines' requests have no guard: every step in their band makes them
// again, and the engines go back to full level whatever they were given in between.
TEST_F(DescentTest, EveryStepAtOrBelowTwentyMetresDetachesTheShieldAndAtFourFiresTheEngines) {
  load();
  step(20);  // the chutes' bands ran: the main chute is out
  sim.calls().clear();
  const Calls mainChuteOut = {"GetMachNumber", "oapiGetWaveDrag 0 0.8 0.98 1.314 0.28"};
  const Calls fromShieldBand = joined({altitudeRead, {"DetachChild door 10"}, shieldBand});
  for (double altitude_m : {20.0, 12.0, justAbove(4)})
    EXPECT_THAT(stepCalls(altitude_m), ElementsAreArray(joined({mainChuteOut, fromShieldBand})))
        << altitude_m << " m";

  EXPECT_THAT(stepCalls(4), ElementsAreArray(joined({mainChuteOut, fromShieldBand, landingBand})));
  const Calls engines(landingBand.begin() + 1, landingBand.end());  // the chute is released
  for (double altitude_m : {4.0, 2.0, 0.0, -0.5}) {
    for (const auto& engine : v.thrusters) engine->level = 0.25;
    EXPECT_THAT(stepCalls(altitude_m), ElementsAreArray(joined({fromShieldBand, engines})))
        << altitude_m << " m";
    for (const auto& engine : v.thrusters) EXPECT_EQ(engine->level, 1.0) << altitude_m << " m";
  }
}

// A capsule that never had a scenario block has no mesh templates: its chutes come out and
// are cut away without a mesh, and the host is never handed a null template.
TEST_F(DescentTest, CapsuleNeverLoadedRunsTheSequenceWithoutCanopyMeshes) {
  sim.calls().clear();
  step(4);
  EXPECT_THAT(sim.calls().named("AddMesh"), IsEmpty());
  const std::vector<sim::Call> removals = sim.calls().named("DelMesh");
  ASSERT_EQ(removals.size(), 2u);
  for (const sim::Call& removal : removals) EXPECT_FALSE(std::get<bool>(removal.result));
  EXPECT_EQ(capsule().brakeChuteReleased, 1);
  EXPECT_EQ(capsule().mainChuteReleased, 1);
  EXPECT_EQ(capsule().brakeChuteMeshIndex, -1);
  EXPECT_EQ(capsule().mainChuteMeshIndex, -1);
  EXPECT_THAT(v.meshes, IsEmpty());
}

// A loaded capsule whose canopy mesh the host could not load holds a null template: the
// deployment adds it all the same, keeps the slot the host gives it, and frees that slot.
TEST_F(DescentTest, LoadedCapsuleAddsANullCanopyTemplateAndKeepsItsSlot) {
  load();
  capsule().meshTemplates[capsule::brakeCanopyMesh] = nullptr;
  step(9000);
  const std::vector<sim::Call> added = sim.calls().named("AddMesh");
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(std::get<sim::HandleArg>(added[0].args[0]).serial, -1) << "the null handle";
  EXPECT_EQ(capsule().brakeChuteMeshIndex, test::firstCanopySlot);
  ASSERT_EQ(v.meshes.size(), 3u);
  EXPECT_TRUE(v.meshes[test::firstCanopySlot].used);
  sim.calls().clear();

  step(4000);
  const std::vector<sim::Call> removed = sim.calls().named("DelMesh");
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(std::get<std::int64_t>(removed[0].args[0]), test::firstCanopySlot);
  EXPECT_TRUE(std::get<bool>(removed[0].result)) << "the null mesh's slot is freed";
}

TEST_F(DescentTest, TwoCapsulesPlaceTheirCanopiesAtTheSameOffsets) {
  load();
  sim::Vessel& second = addCapsule("second");
  load(second);
  for (sim::Vessel* capsule : {&v, &second}) {
    step(*capsule, 9000);
    step(*capsule, 4000);
  }

  // Design point minus centre of gravity, to the last bit.
  const VECTOR3 brakeCanopy = test::design::vesselFrame(test::design::brakeChuteMeshOffset);
  const VECTOR3 mainCanopy = test::design::vesselFrame(test::design::mainChuteMeshOffset);
  std::vector<VECTOR3> offsets[2];
  for (const sim::Call& call : sim.calls().named("AddMesh"))
    offsets[call.vessel == v.id ? 0 : 1].push_back(std::get<VECTOR3>(call.args[1]));
  for (const auto& placed : offsets) {
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_TRUE(test::near(placed[0], brakeCanopy, 0));
    EXPECT_TRUE(test::near(placed[1], mainCanopy, 0));
  }
  EXPECT_TRUE(test::near(offsets[1][0], offsets[0][0], 0)) << "brake canopies differ";
  EXPECT_TRUE(test::near(offsets[1][1], offsets[0][1], 0)) << "main canopies differ";
}

// The guards of the events that no flight through the bands can fail, applied one at a time
// to a record put into each state directly. This runs the test build's copy of the capsule's
// code on the plug-in's object, so it sets up its own copy of the design tables.
struct Flags {
  int door, brakeDeployed, brakeReleased, mainDeployed, mainReleased;
  bool operator==(const Flags&) const = default;
};

struct GuardCase {
  const char* name;
  int event;  // a DescentEvent value, or one that names none
  Flags before;
  Calls calls;
  Flags after;
  int brakeIndexAfter, mainIndexAfter;
};

// Mesh indices held before each event; an added canopy takes slot 2.
constexpr int heldBrakeIndex = 5;
constexpr int heldMainIndex = 6;

void PrintTo(const Flags& f, std::ostream* os) {
  *os << "{door " << f.door << ", brake " << f.brakeDeployed << "/" << f.brakeReleased << ", main "
      << f.mainDeployed << "/" << f.mainReleased << "}";
}

class GuardTest : public test::DescentFixture, public ::testing::WithParamInterface<GuardCase> {
 protected:
  void SetUp() override { capsule::initDesignPoints(); }
};

TEST_P(GuardTest, EventActsOnlyWhenItsGuardHolds) {
  const GuardCase& p = GetParam();
  load();
  capsule::CapsuleVessel& c = capsule();
  c.doorJettisoned = p.before.door;
  c.brakeChuteDeployed = p.before.brakeDeployed;
  c.brakeChuteReleased = p.before.brakeReleased;
  c.mainChuteDeployed = p.before.mainDeployed;
  c.mainChuteReleased = p.before.mainReleased;
  c.brakeChuteMeshIndex = heldBrakeIndex;
  c.mainChuteMeshIndex = heldMainIndex;

  sim.dispatch(&v, [&] { c.triggerEvent(static_cast<capsule::DescentEvent>(p.event)); });

  EXPECT_THAT(takeCalls(), ElementsAreArray(p.calls));
  EXPECT_EQ((Flags{c.doorJettisoned, c.brakeChuteDeployed, c.brakeChuteReleased,
                   c.mainChuteDeployed, c.mainChuteReleased}),
            p.after);
  EXPECT_EQ(c.brakeChuteMeshIndex, p.brakeIndexAfter);
  EXPECT_EQ(c.mainChuteMeshIndex, p.mainIndexAfter);
}

constexpr int jettisonDoor = 0, jettisonShield = 1, fireEngines = 2, deployBrake = 3,
              releaseBrake = 4, deployMain = 5, releaseMain = 6;
constexpr Flags fresh{0, 0, 0, 0, 0};
constexpr Flags doorOff{1, 0, 0, 0, 0};
constexpr Flags brakeOut{1, 1, 0, 0, 0};
constexpr Flags brakeCut{1, 0, 1, 0, 0};
constexpr Flags mainOut{1, 0, 1, 1, 0};
constexpr Flags mainCut{1, 0, 1, 0, 1};
constexpr int hb = heldBrakeIndex, hm = heldMainIndex, added = test::firstCanopySlot;

INSTANTIATE_TEST_SUITE_P(
    Events, GuardTest,
    ::testing::Values(
        GuardCase{"DoorAlways", jettisonDoor, fresh, {"DetachChild door 10"}, doorOff, hb, hm},
        GuardCase{
            "ShieldAlways", jettisonShield, mainCut, {"DetachChild shield 10"}, mainCut, hb, hm},
        GuardCase{"EnginesAlways",
                  fireEngines,
                  fresh,
                  {"SetThrusterLevel engine0 1", "SetThrusterLevel engine1 1",
                   "SetThrusterLevel engine2 1", "SetThrusterLevel engine3 1"},
                  fresh,
                  hb,
                  hm},
        GuardCase{"BrakeWithDoorOn", deployBrake, fresh, {}, fresh, hb, hm},
        GuardCase{"BrakeDeploys",
                  deployBrake,
                  doorOff,
                  {"AddMesh brakeCanopy (-0.467, 0.862, 0.496)"},
                  brakeOut,
                  added,
                  hm},
        GuardCase{"BrakeAlreadyOut", deployBrake, brakeOut, {}, brakeOut, hb, hm},
        GuardCase{"BrakeNeverAgain", deployBrake, brakeCut, {}, brakeCut, hb, hm},
        GuardCase{"BrakeReleaseStowed", releaseBrake, doorOff, {}, doorOff, hb, hm},
        GuardCase{"BrakeReleases", releaseBrake, brakeOut, {"DelMesh 5 false"}, brakeCut, hb, hm},
        GuardCase{"BrakeReleaseTwice", releaseBrake, brakeCut, {}, brakeCut, hb, hm},
        GuardCase{"MainWithBrakeOut", deployMain, brakeOut, {}, brakeOut, hb, hm},
        GuardCase{
            "MainWithDoorOn", deployMain, Flags{0, 0, 1, 0, 0}, {}, Flags{0, 0, 1, 0, 0}, hb, hm},
        GuardCase{"MainDeploys",
                  deployMain,
                  brakeCut,
                  {"AddMesh mainCanopy (0, 0.4, 1)"},
                  mainOut,
                  hb,
                  added},
        GuardCase{"MainAlreadyOut", deployMain, mainOut, {}, mainOut, hb, hm},
        GuardCase{"MainNeverAgain", deployMain, mainCut, {}, mainCut, hb, hm},
        GuardCase{"MainReleaseStowed", releaseMain, brakeCut, {}, brakeCut, hb, hm},
        GuardCase{"MainReleases", releaseMain, mainOut, {"DelMesh 6 false"}, mainCut, hb, hm},
        GuardCase{"MainReleaseTwice", releaseMain, mainCut, {}, mainCut, hb, hm},
        GuardCase{"ValueAfterTheLast", 7, brakeOut, {}, brakeOut, hb, hm},
        GuardCase{"NegativeValue", -1, doorOff, {}, doorOff, hb, hm}),
    [](const auto& info) { return std::string(info.param.name); });

// Key codes in the host's scan-code numbering, and the held bit of the keyboard state.
constexpr DWORD keyJ = 0x24, keyO = 0x18, keyS = 0x1F, keyA = 0x1E;
constexpr char heldBit = static_cast<char>(0x80);

struct DirectKeyCase {
  const char* name;
  std::vector<std::pair<DWORD, char>> bytes;
  Calls callsPerFrame;
};

class DirectKeyTest : public test::DescentFixture,
                      public ::testing::WithParamInterface<DirectKeyCase> {};

TEST_P(DirectKeyTest, HeldKeysActOnEveryFrameAndAreNeverConsumed) {
  load();
  for (int frame = 0; frame < 2; ++frame) {
    EXPECT_EQ(directKeys(GetParam().bytes), 0);
    EXPECT_THAT(takeCalls(), ElementsAreArray(GetParam().callsPerFrame)) << "frame " << frame;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, DirectKeyTest,
    ::testing::Values(DirectKeyCase{"NoneHeld", {}, {}},
                      DirectKeyCase{"JHeld", {{keyJ, heldBit}}, {"DetachChild door 10"}},
                      DirectKeyCase{
                          "JAllBits", {{keyJ, static_cast<char>(0xFF)}}, {"DetachChild door 10"}},
                      DirectKeyCase{"JLowBitsOnly", {{keyJ, 0x7F}}, {}},
                      DirectKeyCase{"OHeld", {{keyO, heldBit}}, {"DetachChild shield 10"}},
                      DirectKeyCase{"BothHeld",
                                    {{keyO, heldBit}, {keyJ, heldBit}},
                                    {"DetachChild door 10", "DetachChild shield 10"}},
                      DirectKeyCase{"ChuteKeysHeld", {{keyS, heldBit}, {keyA, heldBit}}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

using KeyTest = test::DescentFixture;

TEST_F(KeyTest, ChuteKeysBeforeDeploymentConsumeTheReleaseOnlyAndChangeNothing) {
  load();
  struct Case {
    DWORD key;
    bool down;
    int consumed;
  };
  // The keyboard state is not consulted: nothing held, every key held, every bit set.
  for (const char everyByte : {char{0}, heldBit, static_cast<char>(0xFF)})
    for (const Case& k : {Case{keyS, false, 1}, Case{keyA, false, 1}, Case{keyS, true, 0},
                          Case{keyA, true, 0}, Case{keyJ, false, 0}, Case{keyO, true, 0}}) {
      EXPECT_EQ(bufferedKey(k.key, k.down, everyByte), k.consumed)
          << "key " << k.key << (k.down ? " pressed" : " released") << ", every key's byte "
          << int{static_cast<unsigned char>(everyByte)};
    }
  EXPECT_THAT(takeCalls(), IsEmpty());
  EXPECT_EQ(capsule().brakeChuteReleased, 0);
  EXPECT_EQ(capsule().mainChuteReleased, 0);
}

TEST_F(KeyTest, BrakeChuteCutAwayByKeyLeavesTheMainChuteToTheSequencer) {
  load();
  step(9000);
  sim.calls().clear();

  EXPECT_EQ(bufferedKey(keyS, true), 0);
  EXPECT_THAT(takeCalls(), IsEmpty()) << "the press does nothing";
  EXPECT_EQ(bufferedKey(keyS, false), 1);
  EXPECT_THAT(takeCalls(), ElementsAre("DelMesh 2 false"));
  EXPECT_EQ(capsule().brakeChuteReleased, 1);

  EXPECT_THAT(stepCalls(5000), ElementsAre("GetAltitude", "DetachChild door 10"));
  EXPECT_THAT(stepCalls(4000),
              ElementsAre("GetAltitude", "DetachChild door 10", "AddMesh mainCanopy (0, 0.4, 1)"));
}

// Shift, Ctrl and Alt held with the chute key, as with every other key: the release acts.
TEST_F(KeyTest, ChuteKeysActWhateverElseIsHeld) {
  load();
  step(9000);
  sim.calls().clear();
  EXPECT_EQ(bufferedKey(keyS, false, heldBit), 1);
  EXPECT_THAT(takeCalls(), ElementsAre("DelMesh 2 false"));
  step(4000);
  sim.calls().clear();
  EXPECT_EQ(bufferedKey(keyA, false, static_cast<char>(0xFF)), 1);
  EXPECT_THAT(takeCalls(), ElementsAre("DelMesh 2 false"));
  EXPECT_EQ(capsule().mainChuteReleased, 1);
}

TEST_F(KeyTest, MainChuteCutAwayByKeyLeavesOnlyTheEnginesForTheLandingBand) {
  load();
  step(9000);
  step(4000);
  sim.calls().clear();

  EXPECT_EQ(bufferedKey(keyA, false), 1);
  EXPECT_THAT(takeCalls(), ElementsAre("DelMesh 2 false"));

  EXPECT_THAT(stepCalls(4),
              ElementsAreArray(joined({{"GetAltitude", "DetachChild door 10"},
                                       shieldBand,
                                       {landingBand.begin() + 1, landingBand.end()}})));
}

using VisualTest = test::DescentFixture;

TEST_F(VisualTest, VisualIsTheLatestOwnOneUntilThatOneIsDropped) {
  load();
  const VISHANDLE own = sim.createVisual(v, 1);
  EXPECT_EQ(capsule().visual, own);
  EXPECT_EQ(capsule().visualActive, 1);

  const VISHANDLE shared = sim.createVisual(v, 2);
  EXPECT_EQ(capsule().visual, own) << "a visual with further users is not taken";

  sim.destroyVisual(v, shared, 2);
  EXPECT_EQ(capsule().visual, own) << "dropping another visual changes nothing";
  EXPECT_EQ(capsule().visualActive, 1);

  sim.destroyVisual(v, own, 1);
  EXPECT_EQ(capsule().visual, nullptr);
  EXPECT_EQ(capsule().visualActive, 0);

  const VISHANDLE first = sim.createVisual(v, 0);
  const VISHANDLE latest = sim.createVisual(v, 1);
  EXPECT_EQ(capsule().visual, latest) << "the latest visual with one user or none wins";
  sim.destroyVisual(v, first, 0);
  EXPECT_EQ(capsule().visual, latest);
  EXPECT_EQ(capsule().visualActive, 1);
}

// The held visual is dropped whatever reference count its destruction comes with.
TEST_F(VisualTest, DroppingTheHeldVisualIgnoresItsReferenceCount) {
  load();
  for (const int refcount : {0, 2, 7, -1}) {
    const VISHANDLE own = sim.createVisual(v, 1);
    sim.destroyVisual(v, own, refcount);
    EXPECT_EQ(capsule().visual, nullptr) << "refcount " << refcount;
    EXPECT_EQ(capsule().visualActive, 0) << "refcount " << refcount;
  }
}

}  // namespace
