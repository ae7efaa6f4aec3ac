// The capsule's scenario state through the built plug-in: what a block of lines leaves in the
// record and among the meshes, which lines reach the host's parser, and what a save writes.
#include <gtest/gtest.h>

#include <Eigen/Core>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "capsule/capsule_vessel.h"
#include "sim/runtime/scenario_block.h"
#include "sim/runtime/simulation.h"
#include "sim/runtime/vessel_status.h"
#include "tests/capsule/design_reference.h"
#include "tests/support/addon_paths.h"
#include "tests/support/vector_match.h"

namespace {

using capsule::CapsuleVessel;

// A mesh offset is the design offset minus the centre of gravity, to the last bit.
const VECTOR3 doorOffset_vessel = test::design::vesselFrame(test::design::doorMeshOffset);
const VECTOR3 brakeCanopyOffset_vessel =
    test::design::vesselFrame(test::design::brakeChuteMeshOffset);
// For the main canopy, (0, 0, 1.8) minus (0, -0.4, 0.8) gives about (0, 0.4, 1); y grows because
// the centre of gravity lies at a negative y.
const VECTOR3 mainCanopyOffset_vessel =
    test::design::vesselFrame(test::design::mainChuteMeshOffset);

// The part of the record that the scenario keys carry, in key order.
struct KeyFields {
  // Filled in index order by MESHNAME, DOORMESHNAME, SHUTENAME01 and SHUTENAME02, so the main
  // canopy's name comes before the brake canopy's.
  std::string meshNames[4];
  int visualActive = 0;
  int meshCount = 0;
  int doorJettisoned = 0;
  int brakeChuteDeployed = 0;
  int brakeChuteReleased = 0;
  // -1 is the value when no BSINDEX line was read. 0 also brings no mesh; an unreleased chute
  // needs an index above 0 to get one.
  int brakeChuteMeshIndex = -1;
  double brakeChutePsi = 0;
  double brakeChutePhi = 0;
  int mainChuteDeployed = 0;
  int mainChuteReleased = 0;
  int mainChuteMeshIndex = -1;
  double mainChutePsi = 0;
  double mainChutePhi = 0;
  // The one flag that starts at 1, so a block without a SEPARATED line must leave it set.
  int separated = 1;

  // Takes a copy, so a later load or save cannot change what was captured. A new scenario key
  // needs a member here, a line in this function and a compare in sameFields; if one is left out,
  // a wrong value passes unnoticed.
  static KeyFields of(const CapsuleVessel& c) {
    KeyFields f;
    for (int i = 0; i < 4; ++i) f.meshNames[i] = c.meshNames[i];
    f.visualActive = c.visualActive;
    f.meshCount = c.meshCount;
    f.doorJettisoned = c.doorJettisoned;
    f.brakeChuteDeployed = c.brakeChuteDeployed;
    f.brakeChuteReleased = c.brakeChuteReleased;
    f.brakeChuteMeshIndex = c.brakeChuteMeshIndex;
    f.brakeChutePsi = c.brakeChutePsi;
    f.brakeChutePhi = c.brakeChutePhi;
    f.mainChuteDeployed = c.mainChuteDeployed;
    f.mainChuteReleased = c.mainChuteReleased;
    f.mainChuteMeshIndex = c.mainChuteMeshIndex;
    f.mainChutePsi = c.mainChutePsi;
    f.mainChutePhi = c.mainChutePhi;
    f.separated = c.separated;
    return f;
  }
  // The values after a load of a block without keys.
  static KeyFields afterEmptyLoad() {
    // The member initialisers are the values of a freshly constructed capsule, where the mesh
    // count is still 0. A load ends with a count of 1, whatever MESHCOUNT said, so that one field
    // is changed.
    KeyFields f;
    f.meshCount = 1;
    return f;
  }
};

// Names every field in which the two differ; exact comparison, angles included.
::testing::AssertionResult sameFields(const KeyFields& actual, const KeyFields& expected) {
  std::ostringstream why;
  // 17 significant digits tell any two doubles apart. With the stream's default of 6, 0.1 and
  // 0.10000000149011612 would both print as 0.1 and the message would explain nothing.
  why.precision(17);
  // Generic, so that one lambda serves names, integers and angles. Differences are collected
  // rather than returned at the first one, so a single failure lists them all.
  auto compare = [&](const char* name, const auto& a, const auto& e) {
    if (!(a == e)) why << " " << name << " is " << a << ", want " << e << ";";
  };
  const char* nameKeys[4] = {"meshNames[0]", "meshNames[1]", "meshNames[2]", "meshNames[3]"};
  for (int i = 0; i < 4; ++i) compare(nameKeys[i], actual.meshNames[i], expected.meshNames[i]);
  compare("visualActive", actual.visualActive, expected.visualActive);
  compare("meshCount", actual.meshCount, expected.meshCount);
  compare("doorJettisoned", actual.doorJettisoned, expected.doorJettisoned);
  compare("brakeChuteDeployed", actual.brakeChuteDeployed, expected.brakeChuteDeployed);
  compare("brakeChuteReleased", actual.brakeChuteReleased, expected.brakeChuteReleased);
  compare("brakeChuteMeshIndex", actual.brakeChuteMeshIndex, expected.brakeChuteMeshIndex);
  compare("brakeChutePsi", actual.brakeChutePsi, expected.brakeChutePsi);
  compare("brakeChutePhi", actual.brakeChutePhi, expected.brakeChutePhi);
  compare("mainChuteDeployed", actual.mainChuteDeployed, expected.mainChuteDeployed);
  compare("mainChuteReleased", actual.mainChuteReleased, expected.mainChuteReleased);
  compare("mainChuteMeshIndex", actual.mainChuteMeshIndex, expected.mainChuteMeshIndex);
  compare("mainChutePsi", actual.mainChutePsi, expected.mainChutePsi);
  compare("mainChutePhi", actual.mainChutePhi, expected.mainChutePhi);
  compare("separated", actual.separated, expected.separated);
  if (why.str().empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << why.str();
}

class CapsuleScenario : public ::testing::Test {
 protected:
  // Tests keep the returned reference while they create a second vessel, so createVessel must
  // leave existing vessels where they are.
  sim::Vessel& newCapsule(const std::string& name = "Capsule") {
    return simulation.createVessel(name, "NerovaCapsule", simulation.module("nerova_capsule"));
  }
  // Hands the lines to clbkLoadStateEx as a scenario block, with the call log cleared first.
  void load(sim::Vessel& vessel, const std::vector<std::string>& lines) {
    // Without this, textArgs would also return the calls of vessel creation or of an earlier load,
    // and the comparisons of whole lists would fail.
    simulation.calls().clear();
    sim::ScenarioBlockReader block(lines);
    // The status record is built on the same block that the callback reads, so lines the capsule
    // hands on to the host end up in this record.
    sim::VesselStatus status(&block);
    simulation.dispatch(&vessel, [&] { vessel.callbacks()->clbkLoadStateEx(&block, &status); });
    // The status record ends with this function, so the position is copied out for the test to
    // look at.
    lastPosition_planet = status.pos_planet;
  }
  // Leaves the call log alone. A test that examines the calls of a save has to clear the log
  // itself just before.
  std::string save(sim::Vessel& vessel) {
    sim::ScenarioBlockWriter writer;
    simulation.dispatch(&vessel, [&] { vessel.callbacks()->clbkSaveState(&writer); });
    return writer.text();
  }
  static const CapsuleVessel& capsuleOf(const sim::Vessel& vessel) {
    // An unchecked downcast, valid for vessels made by newCapsule. It reads the plug-in's object
    // through this program's view of the class, so both must be built from the same
    // capsule_vessel.h.
    return *static_cast<const CapsuleVessel*>(vessel.iface);
  }
  std::vector<std::string> textArgs(const std::string& op, std::size_t argument = 0) {
    std::vector<std::string> texts;
    // Keeps the order of the calls. A call with too few arguments, or with one that is not text,
    // throws here and so fails the test.
    for (const sim::Call& call : simulation.calls().named(op))
      texts.push_back(std::get<std::string>(call.args.at(argument)));
    return texts;
  }

  // GoogleTest builds a new fixture for each test, so vessels, call log and loaded modules start
  // afresh each time.
  sim::Simulation simulation{test::modulesDir()};
  std::optional<Eigen::Vector3d> lastPosition_planet;  // RPOS as the host read it
};

// ---- Loading ----

struct ExpectedMesh {
  // Index into the capsule's meshTemplates, which is not the slot on the vessel; that slot is the
  // entry's position in the list of expected meshes.
  capsule::MeshSlot templateSlot;
  std::optional<VECTOR3> offset_vessel;  // none: added without an offset
};

// Expected first in each load case: body in slot 0, door in slot 1. Canopies therefore start at
// slot 2. It is built at start-up from doorOffset_vessel, so it must stay below that definition.
const std::vector<ExpectedMesh> bodyAndDoor = {{capsule::bodyMesh, std::nullopt},
                                               {capsule::doorMesh, doorOffset_vessel}};

// Appends to a copy of bodyAndDoor in the order given, and that order is the expected slot order.
// The load table calls this during static initialisation, so bodyAndDoor has to be defined above
// the table.
std::vector<ExpectedMesh> bodyDoorAnd(std::vector<ExpectedMesh> canopies) {
  std::vector<ExpectedMesh> meshes = bodyAndDoor;
  meshes.insert(meshes.end(), canopies.begin(), canopies.end());
  return meshes;
}

const ExpectedMesh brakeCanopy{capsule::brakeCanopyMesh, brakeCanopyOffset_vessel};
const ExpectedMesh mainCanopy{capsule::mainCanopyMesh, mainCanopyOffset_vessel};

struct LoadCase {
  // Becomes part of the test's name, so it must be unique and hold just letters, digits or
  // underscores.
  std::string label;
  std::vector<std::string> lines;
  // A plain function pointer: the lambdas in the table cannot capture, and reach name254 because
  // it has static storage.
  void (*expect)(KeyFields&);  // changes from the values after an empty load
  std::vector<ExpectedMesh> meshes;
};

const std::string name254(254, 'n');
// The letter changes exactly where the cut must fall: one character too many would show as an x,
// one too few as a missing m.
const std::string name300 = std::string(254, 'm') + std::string(46, 'x');

const LoadCase loadCases[] = {
    {"NoKeysAtAll", {"STATUS Orbiting Earth", "", "RPOS 1 2 3"}, [](KeyFields&) {}, bodyAndDoor},
    {"DoorGoneStillAddsTheDoorMesh",
     {"SHUTEDOOR 1"},
     [](KeyFields& f) { f.doorJettisoned = 1; },
     bodyAndDoor},
    {"BrakeChuteOutWithoutIndexAddsNoMesh",
     {"BRAKESHUTE 1", "BRAKESHUTESEP 0", "BSINDEX -1"},
     [](KeyFields& f) { f.brakeChuteDeployed = 1; },
     bodyAndDoor},
    {"BrakeIndexAboveZeroAddsTheMeshWithTheNewIndex",
     {"BRAKESHUTE 0", "BRAKESHUTESEP 0", "BSINDEX 3"},
     [](KeyFields& f) { f.brakeChuteMeshIndex = 2; },
     bodyDoorAnd({brakeCanopy})},
    {"BrakeIndexZeroAddsNoMesh",
     {"BSINDEX 0"},
     [](KeyFields& f) { f.brakeChuteMeshIndex = 0; },
     bodyAndDoor},
    {"ReleasedBrakeChuteKeepsItsIndexAndAddsNoMesh",
     {"BRAKESHUTESEP 1", "BSINDEX 2"},
     [](KeyFields& f) {
       f.brakeChuteReleased = 1;
       // The index stays as read, since a released chute gets no mesh and so no new slot number.
       f.brakeChuteMeshIndex = 2;
     },
     bodyAndDoor},
    {"BothChutesShownBrakeBeforeMain",
     {"MSINDEX 7", "MAINSHUTE 1", "BSINDEX 9", "BRAKESHUTE 1"},
     [](KeyFields& f) {
       f.brakeChuteDeployed = 1;
       // The 9 and the 7 from the block are replaced by the slots really used: body 0, door 1,
       // brake 2, main 3. The main chute's lines come first in the block, yet its mesh still comes
       // last.
       f.brakeChuteMeshIndex = 2;
       f.mainChuteDeployed = 1;
       f.mainChuteMeshIndex = 3;
     },
     bodyDoorAnd({brakeCanopy, mainCanopy})},
    {"MeshCountEndsAtOne", {"MESHCOUNT 7"}, [](KeyFields&) {}, bodyAndDoor},
    {"LowerCaseKeyAndTheLongerKeyOfAPrefixPair",
     {"BRAKESHUTE 1", "brakeshutesep 1"},
     [](KeyFields& f) {
       f.brakeChuteDeployed = 1;
       // BRAKESHUTE is a prefix of BRAKESHUTESEP. If the shorter key claimed the second line, this
       // flag would stay 0.
       f.brakeChuteReleased = 1;
     },
     bodyAndDoor},
    {"AngleIsReadInSinglePrecision",
     {"PHIBS 0.1", "PSIMS -2.5"},
     [](KeyFields& f) {
       // 0.1 rounded to the nearest float and widened back to double. The -2.5 below is exact in
       // binary and comes through unchanged.
       f.brakeChutePhi = 0.10000000149011612;
       f.mainChutePsi = -2.5;
     },
     bodyAndDoor},
    {"KeyWithoutBlankBeforeItsValue",
     {"FAR1"},
     [](KeyFields& f) { f.visualActive = 1; },
     bodyAndDoor},
    {"MeshNameIsTheFirstWord",
     {"MESHNAME a b", "DOORMESHNAME door", "SHUTENAME01 main", "SHUTENAME02 brake"},
     [](KeyFields& f) {
       f.meshNames[0] = "a";
       f.meshNames[1] = "door";
       f.meshNames[2] = "main";
       f.meshNames[3] = "brake";
     },
     bodyAndDoor},
    {"TheLaterLineWins",
     {"SHUTEDOOR 1", "SHUTEDOOR 0", "MESHNAME first", "MESHNAME second"},
     [](KeyFields& f) { f.meshNames[0] = "second"; },
     bodyAndDoor},
    {"NameOf254CharactersIsKept",
     {"MESHNAME " + name254},
     [](KeyFields& f) { f.meshNames[0] = name254; },
     bodyAndDoor},
    {"LongerNameIsCutTo254Characters",
     {"DOORMESHNAME " + name300},
     [](KeyFields& f) { f.meshNames[1] = std::string(254, 'm'); },
     bodyAndDoor},
    {"HexAndOctalIntegers",
     {"SEPARATED 0x1F", "SHUTEDOOR 010", "MAINSHUTESEP 1", "MSINDEX 0x10"},
     [](KeyFields& f) {
       // The prefix chooses the base, as with scanf's %i: 0x1F is 31, 010 is octal 8 and 0x10 is
       // 16.
       f.separated = 31;
       f.doorJettisoned = 8;
       f.mainChuteReleased = 1;
       // Stays 16 instead of becoming a slot number because MAINSHUTESEP 1 marks the chute as
       // released.
       f.mainChuteMeshIndex = 16;
     },
     bodyAndDoor},
    {"ValuesThatDoNotScanLeaveTheirFields",
     {"PSIBS 0.5", "PSIBS none", "BSINDEX", "MESHNAME", "FARAWAY 5"},
     [](KeyFields& f) { f.brakeChutePsi = 0.5; },
     bodyAndDoor},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LoadCase. Without it a failure would print the case as raw bytes.
void PrintTo(const LoadCase& c, std::ostream* out) {
  *out << c.label;
}

class CapsuleLoad : public CapsuleScenario, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(CapsuleLoad, FieldsMeshesAndLinesPassedOn) {
  const LoadCase& c = GetParam();
  sim::Vessel& vessel = newCapsule();
  load(vessel, c.lines);
  const CapsuleVessel& capsule = capsuleOf(vessel);

  // Each case states just its differences from an empty load, so a field changed by accident is
  // caught even if the case does not mention it.
  KeyFields expected = KeyFields::afterEmptyLoad();
  c.expect(expected);
  EXPECT_TRUE(sameFields(KeyFields::of(capsule), expected));

  EXPECT_EQ(textArgs("ParseScenarioLineEx"), c.lines) << "every line reaches the host's parser";
  // Taken from the expected names, so a name that was cut must also be loaded in its cut form. All
  // four templates are expected, even for canopies that are not shown and for empty names.
  const std::vector<std::string> templateNames(expected.meshNames, expected.meshNames + 4);
  EXPECT_EQ(textArgs("oapiLoadMeshGlobal"), templateNames) << "templates in slot order";

  // Fatal, because the loop below indexes both lists with one counter.
  ASSERT_EQ(vessel.meshes.size(), c.meshes.size());
  for (std::size_t i = 0; i < c.meshes.size(); ++i) {
    SCOPED_TRACE("mesh slot " + std::to_string(i));
    const sim::MeshSlot& slot = vessel.meshes[i];
    const ExpectedMesh& want = c.meshes[i];
    // Compares addresses: the slot must hold the capsule's own template, not an equal copy of it.
    EXPECT_EQ(static_cast<const void*>(slot.mesh),
              static_cast<const void*>(capsule.meshTemplates[want.templateSlot]));
    ASSERT_EQ(slot.hasOffset, want.offset_vessel.has_value());
    if (want.offset_vessel) {
      // A tolerance of 0 asks for an exact match.
      EXPECT_TRUE(test::near(slot.offset, *want.offset_vessel, 0));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Blocks, CapsuleLoad, ::testing::ValuesIn(loadCases),
                         [](const auto& info) { return info.param.label; });

TEST_F(CapsuleScenario, HostLinesReachTheHostWithTheStatusRecordUnchanged) {
  sim::Vessel& vessel = newCapsule();
  load(vessel, {"MESHNAME body", "RPOS 1 2 3"});
  ASSERT_TRUE(lastPosition_planet.has_value());
  EXPECT_EQ(*lastPosition_planet, Eigen::Vector3d(1, 2, 3));
}

TEST_F(CapsuleScenario, TwoCapsulesPlaceTheirMeshesAlike) {
  // Any index above 0 is enough to bring up a canopy, so this gives four meshes: body, door, brake
  // and main.
  const std::vector<std::string> bothChutes = {"BSINDEX 1", "MSINDEX 1"};
  sim::Vessel& first = newCapsule("First");
  load(first, bothChutes);
  sim::Vessel& second = newCapsule("Second");
  load(second, bothChutes);
  ASSERT_EQ(first.meshes.size(), 4u);
  ASSERT_EQ(second.meshes.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    // Compared exactly. If a load shifted offsets kept in data common to all capsules, the second
    // vessel's meshes would land elsewhere than the first's.
    EXPECT_EQ(first.meshes[i].offset.x, second.meshes[i].offset.x) << "slot " << i;
    EXPECT_EQ(first.meshes[i].offset.y, second.meshes[i].offset.y) << "slot " << i;
    EXPECT_EQ(first.meshes[i].offset.z, second.meshes[i].offset.z) << "slot " << i;
  }
}

// ---- Saving ----

// The key of each saved line, in order.
std::vector<std::string> keysOf(const std::string& text) {
  std::vector<std::string> keys;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const std::string cleaned = sim::cleanScenarioLine(line);
    // A line without a blank gives npos from find, and substr then keeps the whole line as the
    // key.
    keys.push_back(cleaned.substr(0, cleaned.find(' ')));
  }
  return keys;
}

// Text, integer and real arguments compared exactly, alternative included.
bool sameScalar(const sim::CallArg& a, const sim::CallArg& b) {
  // An integer 0 and a real 0 do not match, so a value sent through the wrong kind of writer is
  // noticed.
  if (a.index() != b.index()) return false;
  if (auto* text = std::get_if<std::string>(&a)) return *text == std::get<std::string>(b);
  if (auto* integer = std::get_if<std::int64_t>(&a)) return *integer == std::get<std::int64_t>(b);
  if (auto* real = std::get_if<double>(&a)) return *real == std::get<double>(b);
  // Other kinds of argument count as different, even when both sides hold the same value.
  return false;
}

const std::vector<std::string> capsuleKeys = {
    "MESHNAME",  "DOORMESHNAME", "SHUTENAME01",   "SHUTENAME02", "FAR",   "MESHCOUNT",
    "SHUTEDOOR", "BRAKESHUTE",   "BRAKESHUTESEP", "BSINDEX",     "PSIBS", "PHIBS",
    "MAINSHUTE", "MAINSHUTESEP", "MSINDEX",       "PSIMS",       "PHIMS", "SEPARATED"};

TEST_F(CapsuleScenario, SaveWithoutLoadWritesTheConstructionValues) {
  sim::Vessel& vessel = newCapsule();
  simulation.calls().clear();
  save(vessel);

  const auto text = [](const char* s) { return sim::CallArg{std::string(s)}; };
  // Widened to 64 bits because the log's integer alternative is int64_t, and sameScalar compares
  // alternatives first.
  const auto integer = [](int i) { return sim::CallArg{static_cast<std::int64_t>(i)}; };
  const auto real = [](double d) { return sim::CallArg{d}; };
  const std::vector<std::pair<std::string, sim::CallArg>> keysAndValues = {
      {"MESHNAME", text("")},    {"DOORMESHNAME", text("")},   {"SHUTENAME01", text("")},
      {"SHUTENAME02", text("")}, {"FAR", integer(0)},          {"MESHCOUNT", integer(0)},
      {"SHUTEDOOR", integer(0)}, {"BRAKESHUTE", integer(0)},   {"BRAKESHUTESEP", integer(0)},
      {"BSINDEX", integer(-1)},  {"PSIBS", real(0)},           {"PHIBS", real(0)},
      {"MAINSHUTE", integer(0)}, {"MAINSHUTESEP", integer(0)}, {"MSINDEX", integer(-1)},
      {"PSIMS", real(0)},        {"PHIMS", real(0)},           {"SEPARATED", integer(1)}};

  const std::vector<sim::Call>& calls = simulation.calls().calls();
  // One host call plus one call per key, so an extra or repeated write fails here, before the loop
  // indexes the log.
  ASSERT_EQ(calls.size(), 1 + keysAndValues.size());
  EXPECT_EQ(calls[0].op, "VESSEL2::clbkSaveState") << "the host's lines come first";
  for (std::size_t i = 0; i < keysAndValues.size(); ++i) {
    const sim::Call& call = calls[i + 1];
    const auto& [key, value] = keysAndValues[i];
    SCOPED_TRACE(key);
    // The type of the expected value decides which host writer must have been used: text, real or
    // integer.
    const char* writer = std::holds_alternative<std::string>(value) ? "oapiWriteScenario_string"
                         : std::holds_alternative<double>(value)    ? "oapiWriteScenario_float"
                                                                    : "oapiWriteScenario_int";
    EXPECT_EQ(call.op, writer);
    ASSERT_EQ(call.args.size(), 2u);
    EXPECT_EQ(std::get<std::string>(call.args[0]), key);
    EXPECT_TRUE(sameScalar(call.args[1], value));
  }
}

// The host's real writer is handed each angle as the whole double, not rounded on the way.
TEST_F(CapsuleScenario, SaveHandsEachCanopyAngleOverAsItsWholeDouble) {
  sim::Vessel& vessel = newCapsule();
  auto& c = *static_cast<CapsuleVessel*>(vessel.iface);
  // Listed in the order the keys are saved, since the check below pairs entries with calls by
  // position.
  const std::pair<const char*, double CapsuleVessel::*> angles[] = {
      {"PSIBS", &CapsuleVessel::brakeChutePsi},
      {"PHIBS", &CapsuleVessel::brakeChutePhi},
      {"PSIMS", &CapsuleVessel::mainChutePsi},
      {"PHIMS", &CapsuleVessel::mainChutePhi}};
  double angle = 0.1;  // no float holds any of them
  // Adds before storing, so the fields get about 0.3, 0.5, 0.7 and 0.9. As all four differ, a key
  // written with another key's angle would show.
  for (const auto& [key, field] : angles) c.*field = (angle += 0.2);
  simulation.calls().clear();
  save(vessel);

  const std::vector<sim::Call> written = simulation.calls().named("oapiWriteScenario_float");
  ASSERT_EQ(written.size(), std::size(angles));
  for (std::size_t i = 0; i < written.size(); ++i) {
    SCOPED_TRACE(angles[i].first);
    EXPECT_EQ(std::get<std::string>(written[i].args[0]), angles[i].first);
    EXPECT_EQ(std::get<double>(written[i].args[1]), c.*angles[i].second);
  }
}

TEST_F(CapsuleScenario, SavedStateLoadsBackUnchanged) {
  sim::Vessel& original = newCapsule("Original");
  // Holds edge values: the longest name kept and 0x7fffffff, the largest 32-bit int. The released
  // brake chute keeps index 2 without a mesh, so the main canopy takes slot 2 and its index goes
  // from 5 to 2, which is what the save writes.
  load(original,
       {"MESHNAME " + name254, "DOORMESHNAME door.msh", "SHUTENAME01 main", "SHUTENAME02 brake",
        "FAR 1", "SHUTEDOOR 1", "BRAKESHUTESEP 1", "BSINDEX 2", "PSIBS 1.2345678", "PHIBS -0.1",
        "MAINSHUTE 1", "MSINDEX 5", "PSIMS 3.1", "PHIMS 0.25", "SEPARATED 0x7fffffff"});
  const std::string text = save(original);

  const std::vector<std::string> keys = keysOf(text);
  const std::vector<std::string> hostKeys = {"STATUS", "RPOS", "RVEL", "AROT"};
  // Guards the iterator arithmetic below, which would leave the vector if too few lines were
  // saved. More lines are allowed, as the host may write others between its first four and the
  // capsule's 18.
  ASSERT_GE(keys.size(), hostKeys.size() + capsuleKeys.size());
  EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 4), hostKeys);
  EXPECT_EQ(std::vector<std::string>(keys.end() - 18, keys.end()), capsuleKeys);

  std::vector<std::string> savedLines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) savedLines.push_back(line);
  // A second vessel starts from construction values, so a key missing from the save cannot be
  // hidden by what the first one still holds.
  sim::Vessel& copy = newCapsule("Copy");
  load(copy, savedLines);

  // An angle comes back as the host's writer wrote it, rounded to single precision.
  auto asWritten = [](double angle) {
    // Uses the host's own formatting and then reads a float, so the expectation holds however many
    // digits the writer puts out.
    return static_cast<double>(std::strtof(sim::formatScenarioFloat(angle).c_str(), nullptr));
  };
  KeyFields expected = KeyFields::of(capsuleOf(original));
  expected.brakeChutePsi = asWritten(expected.brakeChutePsi);
  expected.brakeChutePhi = asWritten(expected.brakeChutePhi);
  expected.mainChutePsi = asWritten(expected.mainChutePsi);
  expected.mainChutePhi = asWritten(expected.mainChutePhi);
  EXPECT_TRUE(sameFields(KeyFields::of(capsuleOf(copy)), expected));
}

}  // namespace
