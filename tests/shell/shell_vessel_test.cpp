// The door and the heat shield as the host sees them: both plug-ins loaded from the add-on tree
// and driven through their callbacks. One table of rows drives every test through both.
#include "shell/shell_vessel.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "sim/runtime/scenario_block.h"
#include "sim/runtime/simulation.h"
#include "sim/runtime/vessel_status.h"
#include "tests/support/addon_paths.h"
#include "tests/support/vector_match.h"

namespace {

// The touchdown points come from cos and sin of 30 degrees, with pi taken as a literal that is
// 3e-15 short; a wrong angle or sign is off by more than 0.1.
constexpr double geometryTolerance = 1e-12;
constexpr double cos30 = 0.86602540378443865;  // sqrt(3) / 2
constexpr double sin30 = 0.5;

constexpr int meshNameCapacity = 255;  // characters of text a shell keeps of a mesh name

struct ExpectedCall {
  std::string op;
  std::vector<sim::CallArg> args;
};

// One deliverable: where it is, its class, and what it must tell the host in its class caps.
struct ShellRow {
  std::string module;
  std::string className;
  std::vector<ExpectedCall> classCaps;
};

std::vector<ShellRow> shellRows() {
  const auto classCaps = [](double mass, double z, VECTOR3 pos, VECTOR3 dir) {
    return std::vector<ExpectedCall>{
        {"SetSize", {1.0}},
        {"SetEmptyMass", {mass}},
        {"SetSurfaceFrictionCoeff", {10.0, 10.0}},
        {"SetTouchdownPoints",
         {VECTOR3{0, -1, z}, VECTOR3{-cos30, sin30, z}, VECTOR3{cos30, sin30, z}}},
        {"CreateAttachment", {true, pos, dir, VECTOR3{1, 0, 0}, std::string("Capsule"), false}},
    };
  };
  return {
      {"nerova_shute_door", "NerovaShuteDoor",
       classCaps(20, -0.02, VECTOR3{0, -0.01, -0.14}, VECTOR3{0, 0, -1})},
      {"nerova_reentry_shield", "NerovaReentryShield",
       classCaps(100, -0.2, VECTOR3{0, 0, -0.29}, VECTOR3{0, 0, 1})},
  };
}

std::string rowName(const ShellRow& row) {
  return row.module;
}

void PrintTo(const ShellRow& row, std::ostream* out) {
  *out << row.module;
}

::testing::AssertionResult argMatches(const sim::CallArg& got, const sim::CallArg& want) {
  if (got.index() != want.index())
    return ::testing::AssertionFailure() << "argument of another kind";
  if (const auto* v = std::get_if<VECTOR3>(&want))
    return test::near(std::get<VECTOR3>(got), *v, geometryTolerance);
  if (const auto* d = std::get_if<double>(&want)) {
    if (std::fabs(std::get<double>(got) - *d) <= geometryTolerance)
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << std::get<double>(got) << ", want " << *d;
  }
  if (const auto* s = std::get_if<std::string>(&want)) {
    if (std::get<std::string>(got) == *s) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got \"" << std::get<std::string>(got) << "\"";
  }
  if (const auto* b = std::get_if<bool>(&want)) {
    if (std::get<bool>(got) == *b) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << std::get<bool>(got);
  }
  if (std::holds_alternative<sim::NullArg>(want)) return ::testing::AssertionSuccess();
  if (const auto* h = std::get_if<sim::HandleArg>(&want)) {  // the kind only: serials vary
    if (std::get<sim::HandleArg>(got).kind == h->kind) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "a " << std::get<sim::HandleArg>(got).kind;
  }
  return ::testing::AssertionFailure() << "no comparison for this kind of argument";
}

::testing::AssertionResult callsMatch(const std::vector<sim::Call>& got,
                                      const std::vector<ExpectedCall>& want) {
  std::ostringstream why;
  if (got.size() != want.size()) why << " " << got.size() << " calls, want " << want.size() << ";";
  for (std::size_t i = 0; i < got.size() && i < want.size(); ++i) {
    if (got[i].op != want[i].op) {
      why << " call " << i << " is " << got[i].op << ", want " << want[i].op << ";";
      continue;
    }
    if (got[i].args.size() != want[i].args.size()) {
      why << " " << got[i].op << " has " << got[i].args.size() << " arguments;";
      continue;
    }
    for (std::size_t a = 0; a < want[i].args.size(); ++a)
      if (auto match = argMatches(got[i].args[a], want[i].args[a]); !match)
        why << " " << got[i].op << " argument " << a << ": " << match.message() << ";";
  }
  if (why.str().empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << why.str();
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A simulation holding one shell of the row's class, created as the host creates any vessel.
struct ShellWorld {
  explicit ShellWorld(const ShellRow& row)
      : module(sim.module(row.module)), vessel(sim.createVessel("shell", row.className, module)) {}

  // The calls that the vessel's module made on its behalf, leaving out the module's load.
  std::vector<sim::Call> callsOf(const sim::Vessel& v) {
    std::vector<sim::Call> own;
    for (const auto& call : sim.calls().calls())
      if (call.vessel == v.id) own.push_back(call);
    return own;
  }

  sim::Vessel& another(const std::string& name) {
    return sim.createVessel(name, vessel.className, module);
  }

  void load(sim::Vessel& v, const std::vector<std::string>& lines, void* status = nullptr) {
    sim::ScenarioBlockReader reader(lines);
    sim.dispatch(&v, [&] { v.callbacks()->clbkLoadStateEx(&reader, status); });
  }

  std::string save(sim::Vessel& v) {
    sim::ScenarioBlockWriter writer;
    sim.dispatch(&v, [&] { v.callbacks()->clbkSaveState(&writer); });
    return writer.text();
  }

  // The module's own object, read as the host never would: for the one field, the visual,
  // that no host operation shows.
  static shell::ShellVessel& object(sim::Vessel& v) {
    return *static_cast<shell::ShellVessel*>(v.iface);
  }

  sim::Simulation sim{test::modulesDir()};
  sim::Module& module;
  sim::Vessel& vessel;
};

// ---------------------------------------------------------------------------------------------

class ShellRows : public ::testing::TestWithParam<ShellRow> {};

TEST_P(ShellRows, DescribesTheShellInOrderAndHangsItOnTheCapsule) {
  ShellWorld world(GetParam());
  EXPECT_TRUE(callsMatch(world.callsOf(world.vessel), GetParam().classCaps));

  const sim::Attachment* link = world.vessel.attachmentById("Capsule", true);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(ShellWorld::object(world.vessel).attachCapsule, link);
}

TEST_P(ShellRows, AStepAsksNothingOfTheHost) {
  ShellWorld world(GetParam());
  world.sim.calls().clear();
  world.sim.dispatch(&world.vessel,
                     [&] { world.vessel.callbacks()->clbkPostStep(12.5, 0.01, 51544.5); });
  EXPECT_TRUE(world.sim.calls().calls().empty());
}

// The host's own lines, the MESHNAME line among them, reach the host's parser together with
// the very record the host handed to the shell.
TEST_P(ShellRows, HandsTheHostItsOwnStatusRecord) {
  ShellWorld world(GetParam());
  sim::VesselStatus status;
  world.load(world.vessel, {"STATUS Landed Earth", "MESHNAME Nerova\\Door", "RPOS 1 2 3"}, &status);
  EXPECT_EQ(status.status, sim::FlightStatus::Landed);
  EXPECT_EQ(status.pos_planet, Eigen::Vector3d(1, 2, 3));
}

INSTANTIATE_TEST_SUITE_P(BothShells, ShellRows, ::testing::ValuesIn(shellRows()),
                         [](const auto& info) { return rowName(info.param); });

// ---------------------------------------------------------------------------------------------

struct LoadCase {
  std::string label;
  std::vector<std::string> lines;   // the block as the host hands it over
  std::optional<std::string> mesh;  // the one mesh added after the block; none when empty
};

std::vector<LoadCase> loadCases() {
  const std::string longName(meshNameCapacity + 45, 'x');
  return {
      {"LaterMeshNameWins",
       {"MESHNAME Nerova\\First", "STATUS Landed Earth", "MESHNAME Nerova\\Second"},
       "Nerova\\Second"},
      {"KeyInAnyCaseWithTextRightAfterIt", {"mEsHnAmEDoorShell tail"}, "DoorShell"},
      {"FirstWordOfABlankValue", {"MESHNAME   Nerova\\Shield \tspare words"}, "Nerova\\Shield"},
      {"KeyWithoutValueKeepsTheEarlierName", {"MESHNAME Nerova\\Door", "MESHNAME"}, "Nerova\\Door"},
      {"ShorterLinesAreNotTheKey", {"MESH Nerova\\Door", "MESHNAM", ""}, std::nullopt},
      {"EmptyBlockAddsNoMesh", {}, std::nullopt},
      {"OverlongNameIsCut", {"MESHNAME " + longName}, longName.substr(0, meshNameCapacity)},
  };
}

void PrintTo(const LoadCase& c, std::ostream* out) {
  *out << c.label;
}

class ShellLoad : public ::testing::TestWithParam<std::tuple<ShellRow, LoadCase>> {};

// Every line reaches the host's parser in order, and the mesh is loaded and added only once
// the block has ended.
TEST_P(ShellLoad, HandsEveryLineOnThenShowsTheNamedMesh) {
  const auto& [row, loadCase] = GetParam();
  ShellWorld world(row);
  world.sim.calls().clear();
  world.load(world.vessel, loadCase.lines);

  std::vector<ExpectedCall> expected;
  for (const auto& line : loadCase.lines) {
    expected.push_back({"oapiReadScenario_nextline", {}});
    expected.push_back({"ParseScenarioLineEx", {line}});
  }
  expected.push_back({"oapiReadScenario_nextline", {}});
  if (loadCase.mesh) {
    expected.push_back({"oapiLoadMeshGlobal", {*loadCase.mesh}});
    expected.push_back({"AddMesh", {sim::HandleArg{"mesh"}, sim::NullArg{}}});
  }
  const auto& calls = world.sim.calls().calls();
  ASSERT_TRUE(callsMatch(calls, expected));

  if (!loadCase.mesh) {
    EXPECT_TRUE(world.vessel.meshes.empty());
    return;
  }
  EXPECT_EQ(std::get<sim::HandleArg>(calls.back().args[0]),
            std::get<sim::HandleArg>(calls[calls.size() - 2].result))
      << "adds the mesh it loaded";
  ASSERT_EQ(world.vessel.meshes.size(), 1u);
  EXPECT_TRUE(world.vessel.meshes[0].used);  // the name's file need not exist
  EXPECT_FALSE(world.vessel.meshes[0].hasOffset);
}

INSTANTIATE_TEST_SUITE_P(BothShells, ShellLoad,
                         ::testing::Combine(::testing::ValuesIn(shellRows()),
                                            ::testing::ValuesIn(loadCases())),
                         [](const auto& info) {
                           return rowName(std::get<0>(info.param)) + "_" +
                                  std::get<1>(info.param).label;
                         });

// ---------------------------------------------------------------------------------------------

class ShellSave : public ::testing::TestWithParam<std::tuple<ShellRow, std::string>> {};

// The host's lines first, the mesh name last; what is saved loads into a shell that saves the
// very same block again.
TEST_P(ShellSave, WritesHostLinesThenTheMeshNameAndLoadsBackTheSame) {
  const auto& [row, meshName] = GetParam();
  ShellWorld world(row);
  world.load(world.vessel, {"STATUS Landed Earth", "MESHNAME " + meshName});
  world.sim.calls().clear();
  const std::string saved = world.save(world.vessel);

  const auto ops = world.sim.calls().ops();
  ASSERT_FALSE(ops.empty());
  EXPECT_EQ(ops.front(), "VESSEL2::clbkSaveState");
  EXPECT_TRUE(callsMatch({world.sim.calls().calls().back()},
                         {{"oapiWriteScenario_string", {std::string("MESHNAME"), meshName}}}));
  EXPECT_TRUE(saved.ends_with("  MESHNAME " + meshName + "\n")) << saved;

  sim::Vessel& reloaded = world.another("reloaded");
  world.load(reloaded, splitLines(saved));
  EXPECT_EQ(world.save(reloaded), saved);
  EXPECT_EQ(reloaded.meshes.size(), world.vessel.meshes.size());
}

INSTANTIATE_TEST_SUITE_P(BothShells, ShellSave,
                         ::testing::Combine(::testing::ValuesIn(shellRows()),
                                            ::testing::Values("Nerova\\ReentryShield", "")),
                         [](const auto& info) {
                           return rowName(std::get<0>(info.param)) +
                                  (std::get<1>(info.param).empty() ? "_NoMeshName" : "_MeshName");
                         });

// ---------------------------------------------------------------------------------------------

// One step of a visual's life: the host makes visual `index` or drops it, with a count.
struct VisualStep {
  bool create;
  int index;
  int refcount;
};

struct VisualCase {
  std::string label;
  std::vector<VisualStep> steps;
  int stored;  // index of the visual the shell holds afterwards; -1 for none
};

std::vector<VisualCase> visualCases() {
  return {
      {"FirstVisualIsKept", {{true, 0, 1}}, 0},
      {"CountZeroIsKept", {{true, 0, 0}}, 0},
      {"CountTwoDoesNotReplace", {{true, 0, 1}, {true, 1, 2}}, 0},
      {"CountTwoAloneIsNotKept", {{true, 0, 2}}, -1},
      {"CountOneReplaces", {{true, 0, 1}, {true, 1, 1}}, 1},
      {"DroppingAnotherKeepsIt", {{true, 0, 1}, {true, 1, 2}, {false, 1, 1}}, 0},
      {"DroppingItForgetsItWhateverTheCount", {{true, 0, 1}, {false, 0, 3}}, -1},
      {"ANewVisualAfterADrop", {{true, 0, 1}, {false, 0, 1}, {true, 1, 1}}, 1},
  };
}

void PrintTo(const VisualCase& c, std::ostream* out) {
  *out << c.label;
}

class ShellVisual : public ::testing::TestWithParam<std::tuple<ShellRow, VisualCase>> {};

TEST_P(ShellVisual, HoldsTheVisualOfCountOneUntilItIsDropped) {
  const auto& [row, visualCase] = GetParam();
  ShellWorld world(row);
  std::vector<VISHANDLE> made;
  for (const VisualStep& step : visualCase.steps) {
    if (step.create)
      made.push_back(world.sim.createVisual(world.vessel, step.refcount));
    else
      world.sim.destroyVisual(world.vessel, made.at(step.index), step.refcount);
  }
  const VISHANDLE want = visualCase.stored < 0 ? nullptr : made.at(visualCase.stored);
  EXPECT_EQ(ShellWorld::object(world.vessel).visual, want);
}

INSTANTIATE_TEST_SUITE_P(BothShells, ShellVisual,
                         ::testing::Combine(::testing::ValuesIn(shellRows()),
                                            ::testing::ValuesIn(visualCases())),
                         [](const auto& info) {
                           return rowName(std::get<0>(info.param)) + "_" +
                                  std::get<1>(info.param).label;
                         });

}  // namespace
