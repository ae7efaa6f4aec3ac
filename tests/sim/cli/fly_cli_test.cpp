// nerova-sim fly through its command line, as a separate process: the default descent against
// its committed expectation, save and resume, byte-identical repeats, and refused input.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/sim/cli/fly_process.h"
#include "tests/support/addon_paths.h"

namespace {

namespace fs = std::filesystem;

constexpr double step_s = 0.01;  // the command's default step

std::string descentFile() {
  return (test::addonDir() / "Scenarios/Nerova/Descent.scn").string();
}
std::string bundled(const char* name) {
  return (test::addonDir() / "Scenarios/Nerova" / name).string();
}

// ---- What a flight wrote ----

struct Event {
  std::string line;
  std::string vessel;
  std::string kind;
  double t_s = 0;
  double alt_m = 0;
  double speed_m_s = 0;
};

std::vector<Event> eventsOf(const std::string& jsonLines) {
  std::vector<Event> events;
  for (const std::string& line : test::linesOf(jsonLines))
    events.push_back({line, test::jsonValue(line, "vessel"), test::jsonValue(line, "event"),
                      test::jsonNumberValue(line, "t"), test::jsonNumberValue(line, "alt"),
                      test::jsonNumberValue(line, "speed")});
  return events;
}

const Event* firstEvent(const std::vector<Event>& events, const std::string& vessel,
                        const std::string& kind) {
  for (const Event& event : events)
    if (event.vessel == vessel && event.kind == kind) return &event;
  return nullptr;
}

// A vessel's block in a saved scenario: its STATUS word and its RPOS.
struct SavedVessel {
  std::string status;
  double pos_planet[3] = {NAN, NAN, NAN};
  double lng_deg = NAN, lat_deg = NAN, alt_m = 0;
};

// Where a Landed vessel stands, planet-fixed, or where one in flight is, planet frame.
std::array<double, 3> placeOf(const SavedVessel& v) {
  if (std::isnan(v.lng_deg)) return {v.pos_planet[0], v.pos_planet[1], v.pos_planet[2]};
  constexpr double radPerDeg = 3.14159265358979323846 / 180;
  const double r = 6.37101e6 + v.alt_m, lng = v.lng_deg * radPerDeg, lat = v.lat_deg * radPerDeg;
  return {r * std::cos(lat) * std::cos(lng), r * std::sin(lat), r * std::cos(lat) * std::sin(lng)};
}

std::map<std::string, SavedVessel> savedVessels(const std::string& scenario) {
  std::map<std::string, SavedVessel> vessels;
  bool inShips = false;
  SavedVessel* current = nullptr;
  for (const std::string& line : test::linesOf(scenario)) {
    std::istringstream words(line);
    std::string first;
    words >> first;
    if (first == "BEGIN_SHIPS") inShips = true;
    if (!inShips || first.empty() || first == "BEGIN_SHIPS") continue;
    if (first == "END") {
      current = nullptr;
    } else if (current == nullptr && first.find(':') != std::string::npos) {
      current = &vessels[first.substr(0, first.find(':'))];
    } else if (current != nullptr && first == "STATUS") {
      words >> current->status;
    } else if (current != nullptr && first == "RPOS") {
      words >> current->pos_planet[0] >> current->pos_planet[1] >> current->pos_planet[2];
    } else if (current != nullptr && first == "POS") {  // a Landed vessel's place: lng, lat
      words >> current->lng_deg >> current->lat_deg;
    } else if (current != nullptr && first == "ALT") {
      words >> current->alt_m;
    }
  }
  return vessels;
}

double distance_m(const SavedVessel& a, const SavedVessel& b) {
  const auto p = placeOf(a), q = placeOf(b);
  double sum = 0;
  for (int i = 0; i < 3; ++i) sum += (p[i] - q[i]) * (p[i] - q[i]);
  return std::sqrt(sum);
}

// A flight of the command with every output written into its own folder.
struct Flight {
  test::ScratchDir dir;
  test::ProcessResult run;
  std::string events, calls, save;
};

std::unique_ptr<Flight> fly(std::vector<std::string> args, bool withCalls = true) {
  auto flight = std::make_unique<Flight>();
  const std::vector<std::string> outputs = {"--events", flight->dir / "events.jsonl", "--save",
                                            flight->dir / "end.scn"};
  args.insert(args.end(), outputs.begin(), outputs.end());
  if (withCalls) args.insert(args.end(), {"--calls", flight->dir / "calls.jsonl"});
  flight->run = test::runFlyCommand(args);
  flight->events = test::readFile(flight->dir / "events.jsonl");
  flight->save = test::readFile(flight->dir / "end.scn");
  if (withCalls) flight->calls = test::readFile(flight->dir / "calls.jsonl");
  return flight;
}

// Differences between a figure and its expectation, one line per field.
class FieldDiff {
 public:
  void check(const std::string& field, double actual, double expected, double tolerance) {
    if (std::fabs(actual - expected) <= tolerance) return;
    std::ostringstream line;
    line.precision(10);
    line << "  " << field << ": got " << actual << ", want " << expected << " +- " << tolerance
         << "\n";
    text_ += line.str();
  }
  void note(const std::string& text) { text_ += "  " + text + "\n"; }
  bool empty() const { return text_.empty(); }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// ---- The default descent, flown once for the suite ----

class FlyDescent : public ::testing::Test {
 protected:
  // Without --calls, the one output that takes longer to write than the flight takes to fly.
  static void SetUpTestSuite() { flight_ = fly({}, false).release(); }
  static void TearDownTestSuite() {
    delete flight_;
    flight_ = nullptr;
  }
  static const Flight& flight() { return *flight_; }
  static std::vector<Event> events() { return eventsOf(flight_->events); }

 private:
  static inline Flight* flight_ = nullptr;
};

TEST_F(FlyDescent, FliesToTheEndWithoutComplaint) {
  EXPECT_EQ(flight().run.exitCode, 0) << flight().run.err;
  EXPECT_EQ(flight().run.err, "");
}

// The capsule's events as its sequencer orders them, each at or within one step's fall below
// the altitude that triggers it.
TEST_F(FlyDescent, CapsuleEventsFollowTheSequencerAtTheirAltitudes) {
  struct Expected {
    const char* event;
    const char* key;    // the field that names what the event is about
    const char* value;  // and its value
    double trigger_m;   // NAN: no altitude trigger
  };
  const Expected expected[] = {
      {"detach", "attachment", "ShuteDoor", 10000},
      {"mesh_added", "mesh", "Nerova\\BrakeShute", 10000},
      {"mesh_removed", "mesh", "Nerova\\BrakeShute", 4000},
      {"mesh_added", "mesh", "Nerova\\MainShute", 4000},
      {"detach", "attachment", "ReentryShield", 20},
      {"mesh_removed", "mesh", "Nerova\\MainShute", 4},
      {"thruster_level", "thruster", "0", 4},
      {"thruster_level", "thruster", "1", 4},
      {"thruster_level", "thruster", "2", 4},
      {"thruster_level", "thruster", "3", 4},
      {"touchdown", "event", "touchdown", NAN},
      {"propellant_empty", "tank", "0", NAN},
      {"thruster_level", "level", "0", NAN},
      {"thruster_level", "level", "0", NAN},
      {"thruster_level", "level", "0", NAN},
      {"thruster_level", "level", "0", NAN},
      {"landed", "event", "landed", NAN},
  };
  std::vector<Event> capsule;
  for (const Event& event : events())
    if (event.vessel == "Nerova") capsule.push_back(event);
  ASSERT_EQ(capsule.size(), std::size(expected)) << flight().events;
  for (std::size_t i = 0; i < capsule.size(); ++i) {
    const Event& got = capsule[i];
    const Expected& want = expected[i];
    SCOPED_TRACE(got.line);
    EXPECT_EQ(got.kind, want.event);
    EXPECT_EQ(test::jsonValue(got.line, want.key), want.value);
    if (std::isnan(want.trigger_m)) continue;
    EXPECT_LE(got.alt_m, want.trigger_m);
    EXPECT_GT(got.alt_m, want.trigger_m - got.speed_m_s * step_s);
  }
  EXPECT_EQ(test::jsonValue(capsule[0].line, "child"), "NerovaDoor");
  EXPECT_EQ(test::jsonValue(capsule[4].line, "child"), "NerovaShield");
}

// Touchdown times and speeds against the committed expectation. A step is 0.01 s: the
// capsule and the shield may move by a few steps and a few cm/s when the flight model's
// arithmetic is rearranged; the door tumbles for ten minutes, and its touchdown time moves by
// up to 0.05 s with the rounding of its attitude alone. Landing places: 0.5 m.
TEST_F(FlyDescent, EveryVesselLandsAsExpected) {
  const auto saved = savedVessels(flight().save);
  ASSERT_EQ(saved.count("Nerova"), 1u) << flight().save;
  const auto all = events();
  const std::string golden =
      test::readFile(fs::path(NEROVA_CLI_TEST_DIR) / "golden/default_descent.jsonl");
  const auto expectations = test::linesOf(golden);
  ASSERT_EQ(expectations.size(), saved.size()) << "one expectation per vessel";
  for (const std::string& want : expectations) {
    const std::string vessel = test::jsonValue(want, "vessel");
    FieldDiff diff;
    const Event* touchdown = firstEvent(all, vessel, "touchdown");
    if (touchdown == nullptr) {
      diff.note("no touchdown event");
    } else {
      const double t_tol = test::jsonNumberValue(want, "t_tolerance_s");
      const double v_tol = test::jsonNumberValue(want, "speed_tolerance_m_s");
      diff.check("touchdown_t_s", touchdown->t_s, test::jsonNumberValue(want, "touchdown_t_s"),
                 t_tol);
      diff.check("vertical_speed_m_s", test::jsonNumberValue(touchdown->line, "vertical_speed"),
                 test::jsonNumberValue(want, "vertical_speed_m_s"), v_tol);
      diff.check("speed_m_s", touchdown->speed_m_s, test::jsonNumberValue(want, "speed_m_s"),
                 v_tol);
    }
    const Event* landed = firstEvent(all, vessel, "landed");
    if (landed == nullptr) diff.note("no landed event");
    if (touchdown != nullptr && landed != nullptr && landed->t_s < touchdown->t_s)
      diff.note("landed before its touchdown");
    const auto found = saved.find(vessel);
    if (found == saved.end()) {
      diff.note("not in the saved scenario");
    } else {
      if (found->second.status != "Landed") diff.note("saved as " + found->second.status);
      diff.check("from_capsule_m", distance_m(found->second, saved.at("Nerova")),
                 test::jsonNumberValue(want, "from_capsule_m"),
                 test::jsonNumberValue(want, "place_tolerance_m"));
    }
    EXPECT_TRUE(diff.empty()) << vessel << " differs from the expectation:\n" << diff.text();
  }
}

TEST_F(FlyDescent, EventLinesCarryTheirFields) {
  const std::map<std::string, std::vector<const char*>> fieldsOf = {
      {"detach", {"attachment", "child"}}, {"mesh_added", {"mesh", "slot"}},
      {"mesh_removed", {"mesh", "slot"}},  {"thruster_level", {"thruster", "level"}},
      {"touchdown", {"vertical_speed"}},   {"landed", {}},
      {"propellant_empty", {"tank"}},
  };
  for (const Event& event : events()) {
    SCOPED_TRACE(event.line);
    for (const char* common : {"t", "vessel", "alt", "speed", "event"})
      EXPECT_NE(test::jsonValue(event.line, common), "") << common;
    const auto fields = fieldsOf.find(event.kind);
    ASSERT_NE(fields, fieldsOf.end()) << "an event of no listed kind";
    for (const char* field : fields->second)
      EXPECT_NE(test::jsonValue(event.line, field), "") << field;
  }
}

// One timeline line per event, then a summary line per vessel.
TEST_F(FlyDescent, StdoutShowsTheTimelineAndTheSummary) {
  const auto lines = test::linesOf(flight().run.out);
  const auto all = events();
  const std::size_t eventCount = all.size();
  ASSERT_GT(lines.size(), eventCount + 4);
  for (std::size_t i = 0; i < eventCount; ++i) {
    const Event& event = all[i];
    EXPECT_NE(lines[i].find(event.vessel + "  " + event.kind), std::string::npos) << lines[i];
  }
  for (const char* vessel : {"Nerova ", "NerovaDoor ", "NerovaShield "}) {
    bool listed = false;
    for (std::size_t i = eventCount; i < lines.size(); ++i)
      listed = listed ||
               (lines[i].rfind(vessel, 0) == 0 && lines[i].find("landed") != std::string::npos);
    EXPECT_TRUE(listed) << vessel << "has no landed summary line in\n" << flight().run.out;
  }
}

// The first ten seconds, with a visual so that the capsule turns its brake canopy.
TEST(FlyCalls, CallsFileWritesArgumentsInTheirJsonForms) {
  const auto flight = fly({"--until", "10", "--visual"});
  ASSERT_EQ(flight->run.exitCode, 0) << flight->run.err;
  const auto lines = test::linesOf(flight->calls);
  auto firstCall = [&](const std::string& op) -> std::string {
    for (const std::string& line : lines)
      if (test::jsonValue(line, "op") == op) return line;
    return "";
  };
  auto expectIn = [](const std::string& line, const std::string& part) {
    EXPECT_NE(line.find(part), std::string::npos) << part << " in " << line;
  };
  // A handle is "kind:serial", a text a string, a VECTOR3 an array, a null pointer null.
  expectIn(firstCall("CreateAttachment"),
           R"("args":[false,[0,0.4,-0.8],[0,0,-1],[1,0,0],"ReentryShield",false],)"
           R"("result":"attachment:0")");
  expectIn(firstCall("AddMesh"), R"("args":["mesh:0",null])");
  // A drag field is the value it holds at the call; a function is "function".
  expectIn(firstCall("CreateVariableDragElement"), R"("args":[0.1,14,)");
  expectIn(firstCall("CreateAirfoil2"), R"(,"function",)");
  // A record is an object of its fields.
  const std::string transform = firstCall("MeshgroupTransform");
  for (const char* part : {R"("args":["visual:0",{"ref":[)", R"(,"axis":[)", R"(,"angle":)",
                           R"(,"nmesh":2,"ngrp":-1,"transform":1})"})
    expectIn(transform, part);
  // Numbers read back exactly: the altitude the capsule read when it threw off its door is the
  // altitude of the detach event, to the last digit.
  const auto all = eventsOf(flight->events);
  const Event* detach = firstEvent(all, "Nerova", "detach");
  ASSERT_NE(detach, nullptr) << flight->events;
  const std::string detachTime = test::jsonValue(detach->line, "t");
  std::string altitudeRead;
  for (const std::string& line : lines)
    if (test::jsonValue(line, "t") == detachTime && test::jsonValue(line, "op") == "GetAltitude")
      altitudeRead = test::jsonValue(line, "result");
  EXPECT_EQ(altitudeRead, test::jsonValue(detach->line, "alt"));
}

// Key times are on the simulation clock, which is a sum of steps: a key due at 1 s goes to
// the frame that starts at 1 s, not to the one before it.
TEST(FlyKeys, KeyJThrowsOffTheDoorInTheFrameOfItsTime) {
  const auto flight = fly({"--until", "1.5", "--key", "1:J"}, false);
  ASSERT_EQ(flight->run.exitCode, 0) << flight->run.err;
  const auto all = eventsOf(flight->events);
  const Event* key = firstEvent(all, "Nerova", "key");
  const Event* detach = firstEvent(all, "Nerova", "detach");
  ASSERT_TRUE(key != nullptr && detach != nullptr) << flight->events;
  EXPECT_NEAR(key->t_s, 1.0, step_s / 2);
  EXPECT_EQ(detach->t_s, key->t_s);
  EXPECT_EQ(test::jsonValue(detach->line, "attachment"), "ShuteDoor");
}

// ---- Save and resume ----

// A save carries positions to 1 mm, velocities to 0.1 mm/s and attitudes to 0.001 degree,
// and the capsule's chute drag is set before the first step of a resumed flight as in every
// other step. A save does not carry the accelerations that the first integration stage of the
// next frame reuses: a resumed flight works them out afresh, which moves the first frame after
// a change of thrust by up to 0.1 m/s. So a flight resumed from a save in any phase touches
// down as the uninterrupted one does: within two steps, and within 0.1 m/s of its vertical
// speed.
constexpr double resumedTouchdownTime_s = 0.02;
constexpr double resumedTouchdownSpeed_m_s = 0.1;
// The capsule and the heat shield are down by then; the door tumbles on for ten minutes, and
// its resumed flights are compared in process, by the determinism test.
constexpr double touchdownsOver_s = 243;
const char* const resumedVessels[] = {"Nerova", "NerovaShield"};

struct ResumeCase {
  const char* name;
  std::string scenario;
  double saved_s;
};

// The touchdowns of the resumed flight against the uninterrupted one's, for every vessel that
// was not yet down when the flight was saved.
void expectSameTouchdowns(const std::vector<Event>& uninterrupted, const Flight& resumed,
                          double saved_s) {
  const auto events = eventsOf(resumed.events);
  for (const char* vessel : resumedVessels) {
    const Event* want = firstEvent(uninterrupted, vessel, "touchdown");
    ASSERT_NE(want, nullptr) << vessel;
    if (want->t_s < saved_s) continue;  // its first contact is before the save
    FieldDiff diff;
    const Event* got = firstEvent(events, vessel, "touchdown");
    if (got == nullptr) {
      diff.note("no touchdown event");
    } else {
      diff.check("touchdown t", got->t_s, want->t_s, resumedTouchdownTime_s);
      diff.check("vertical speed", test::jsonNumberValue(got->line, "vertical_speed"),
                 test::jsonNumberValue(want->line, "vertical_speed"), resumedTouchdownSpeed_m_s);
    }
    EXPECT_TRUE(diff.empty()) << vessel << " touches down otherwise than uninterrupted:\n"
                              << diff.text();
  }
}

TEST_F(FlyDescent, ResumedFlightsTouchDownAsTheUninterruptedOneDoes) {
  ASSERT_EQ(flight().run.exitCode, 0);
  test::ScratchDir dir;
  auto savedAt = [&](const std::string& t_s) {
    const std::string file = dir / ("at" + t_s + ".scn");
    const auto saving = test::runFlyCommand({"--until", t_s, "--save", file});
    EXPECT_EQ(saving.exitCode, 0) << saving.err;
    return file;
  };
  // The bundled resumed scenarios are saves of the same flight.
  const ResumeCase cases[] = {
      {"1 s: no chute yet, door and shield attached", savedAt("1"), 1},
      {"bundled BrakeChute.scn, 30 s", bundled("BrakeChute.scn"), 30},
      {"50 s: under the brake chute", savedAt("50"), 50},
      {"bundled MainChute.scn, 120 s", bundled("MainChute.scn"), 120},
      {"241.7 s: both chutes released, the shield off, engines firing", savedAt("241.7"), 241.7},
  };
  const auto uninterrupted = eventsOf(flight().events);
  for (const ResumeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string duration_s = std::to_string(touchdownsOver_s - c.saved_s);
    const auto resumed = fly({c.scenario, "--until", duration_s}, false);
    ASSERT_EQ(resumed->run.exitCode, 0) << resumed->run.err;
    expectSameTouchdowns(uninterrupted, *resumed, c.saved_s);
  }
}

TEST(FlyRepeat, TwoRunsWriteByteIdenticalFiles) {
  const auto first = fly({});
  const auto again = fly({});
  ASSERT_EQ(first->run.exitCode, 0) << first->run.err;
  ASSERT_EQ(again->run.exitCode, 0) << again->run.err;
  ASSERT_GT(first->calls.size(), 0u);
  EXPECT_TRUE(again->events == first->events) << "events differ";
  EXPECT_TRUE(again->calls == first->calls) << "calls differ";
  EXPECT_TRUE(again->save == first->save) << "saves differ";
  EXPECT_TRUE(again->run.out == first->run.out) << "timelines differ";
}

// A tree without its mesh files flies all the same: one warning per missing file, each
// naming the path looked at, however many vessels show the mesh.
TEST(FlyMeshes, MissingMeshFilesEachWarnOnceAndTheFlightGoesOn) {
  test::ScratchDir tree;
  for (const char* folder : {"Config", "Modules", "Scenarios"})
    fs::create_directory_symlink(test::addonDir() / folder, tree.path() / folder);
  const test::ProcessResult run =
      test::runFlyCommand({"--root", tree.path().string(), "--visual", "--until", "30"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> warned = test::linesOf(run.err);
  std::sort(warned.begin(), warned.end());
  const fs::path meshes = tree.path() / "Meshes/Nerova";
  std::vector<std::string> expected;
  for (const char* name :
       {"BrakeShute", "Capsule", "HatchRim", "MainShute", "ReentryShield", "ShuteDoor"})
    expected.push_back("mesh not found: " + (meshes / name).string() + ".msh");
  EXPECT_EQ(warned, expected);
}

// "--until 0" loads and writes without a step: the capsule's state lines as they were, and
// the parts on their attachments (placed there by the host, whatever their own lines said).
TEST(FlySave, UntilZeroWritesTheScenarioAsLoaded) {
  const auto flight = fly({"--until", "0"}, false);
  ASSERT_EQ(flight->run.exitCode, 0) << flight->run.err;
  EXPECT_EQ(flight->events, "");
  auto stateLines = [](const std::string& text) {
    std::vector<std::string> lines;
    bool capsule = false;
    for (const std::string& line : test::linesOf(text)) {
      if (line.find(':') != std::string::npos && line[0] != ' ')
        capsule = line == "Nerova:NerovaCapsule";
      for (const char* key : {"  RPOS", "  RVEL", "  AROT", "  PRPLEVEL", "  ATTACHED"})
        if (line.rfind(key, 0) == 0 && (capsule || line.rfind("  ATTACHED", 0) == 0))
          lines.push_back(line);
    }
    return lines;
  };
  EXPECT_EQ(stateLines(flight->save), stateLines(test::readFile(descentFile()))) << flight->save;
  EXPECT_NE(flight->save.find("\n  SimTime 0\n"), std::string::npos) << flight->save;
}

// ---- Refused input ----

struct BadInput {
  const char* name;
  std::vector<std::string> args;  // "{dir}" stands for the case's folder
  int exitCode;
  std::string message;  // a part of stderr, "{dir}" as above
};

std::string inDir(std::string text, const test::ScratchDir& dir) {
  const std::string mark = "{dir}";
  for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark))
    text.replace(at, mark.size(), dir.path().string());
  return text;
}

// Writes the inputs the cases use: the default descent broken in one way each, and an
// add-on tree whose door configuration names its module with a path.
void writeInputs(const test::ScratchDir& dir) {
  const std::string descent = test::readFile(descentFile());
  const auto doorBlock = descent.find("NerovaDoor:NerovaShuteDoor");
  test::writeFile(dir / "truncated.scn", descent.substr(0, descent.find("END\n", doorBlock)));
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = descent;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  test::writeFile(dir / "unknown_class.scn", replaced(":NerovaShuteDoor", ":NerovaHatch"));
  test::writeFile(dir / "class_path.scn", replaced(":NerovaShuteDoor", ":../NerovaShuteDoor"));
  const fs::path root = dir.path() / "root";
  fs::create_directories(root / "Config/Vessels");
  fs::create_directory_symlink(test::modulesDir(), root / "Modules");
  for (const auto& entry : fs::directory_iterator(test::addonDir() / "Config/Vessels"))
    fs::copy_file(entry.path(), root / "Config/Vessels" / entry.path().filename());
  test::writeFile(root / "Config/Vessels/NerovaShuteDoor.cfg",
                  "ClassName = NerovaShuteDoor\nModule = ../Modules/nerova_shute_door\n");
}

TEST(FlyBadInput, EachIsRefusedClearlyAndLeavesNoOutputBehind) {
  constexpr std::size_t longestMessage = 500;
  const BadInput cases[] = {
      {"missing scenario", {"{dir}/none.scn"}, 2, "{dir}/none.scn: cannot open scenario file"},
      {"truncated block",
       {"{dir}/truncated.scn"},
       2,
       "{dir}/truncated.scn:27: block of vessel 'NerovaDoor' has no END"},
      {"unknown class",
       {"{dir}/unknown_class.scn"},
       2,
       "{dir}/unknown_class.scn:27: vessel 'NerovaDoor': class 'NerovaHatch' has no configuration"},
      {"class name with a path",
       {"{dir}/class_path.scn"},
       2,
       "{dir}/class_path.scn:27: vessel 'NerovaDoor': class name '../NerovaShuteDoor' is not a "
       "plain name"},
      {"module name with a path",
       {"--root", "{dir}/root", descentFile()},
       2,
       "{dir}/root/Config/Vessels/NerovaShuteDoor.cfg:2: module name "
       "'../Modules/nerova_shute_door' is not a plain name"},
      {"unknown key name", {"--key", "1:Q"}, 2, "unknown key 'Q'"},
      {"key before the start",
       {bundled("MainChute.scn"), "--key", "5:S"},
       2,
       "comes before the scenario's start"},
      {"unwritable save",
       {"--save", "{dir}/no/such/folder/end.scn"},
       2,
       "{dir}/no/such/folder/end.scn: cannot write file"},
      {"save onto a folder", {"--save", "{dir}"}, 2, "{dir}: cannot write file"},
      {"unwritable replay",
       {"--replay", "{dir}/no/such/folder/d.html"},
       2,
       "{dir}/no/such/folder/d.html: cannot write file"},
      {"two outputs into one file",
       {"--save", "{dir}/out.events"},
       2,
       "--save and --events name the same file"},
      {"step of zero", {"--dt", "0"}, 2, "bad --dt 0: want a step from 0.0001 to 0.05 s"},
      {"step too long to integrate", {"--dt", "0.5"}, 2, "bad --dt 0.5"},
      {"step too short to finish", {"--dt", "1e-9"}, 2, "bad --dt 1e-09"},
      {"step of infinity", {"--dt", "inf"}, 2, "--dt"},
      {"step of NaN", {"--dt", "nan"}, 2, "--dt"},
      {"until what", {"--until", "soon"}, 2, "bad --until 'soon'"},
      {"until forever", {"--until", "inf"}, 2, "want 'landed' or seconds from 0 to 3600"},
      {"until past the cap", {"--until", "1e308"}, 2, "bad --until '1e308'"},
      {"until just past the cap", {"--until", "3600.5"}, 2, "bad --until '3600.5'"},
      {"until NaN", {"--until", "nan"}, 2, "bad --until 'nan'"},
      {"until before the start", {"--until", "-1"}, 2, "bad --until '-1'"},
      {"until in hexadecimal", {"--until", "0x10"}, 2, "bad --until '0x10'"},
      {"until with a blank", {"--until", " 5"}, 2, "bad --until ' 5'"},
      {"wind of one part", {"--wind", "5"}, 2, "bad --wind '5'"},
      {"wind that is no number", {"--wind", "5,calm"}, 2, "bad --wind '5,calm'"},
      {"unknown option", {"--fast"}, 2, "--fast"},
      {"a value that does not parse, with control bytes",
       {"--dt", "\x1b]0;owned\x07"},
       2,
       "--dt = \\x1b]0;owned\\x07\n"},
      {"a value of 100 000 bytes",
       {"--dt", std::string(100'000, '9') + "x"},
       2,
       "--dt = " + std::string(40, '9') + "...\n"},
      {"a key of 100 000 bytes",
       {"--key", "1:" + std::string(100'000, 'Q')},
       2,
       "unknown key '" + std::string(40, 'Q') + "...': want"},
  };
  for (const BadInput& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScratchDir dir;
    writeInputs(dir);
    const auto before = dir.fileNames();
    std::vector<std::string> args;
    for (const std::string& arg : c.args) args.push_back(inDir(arg, dir));
    // Every output asked for, where a sound flight would write it.
    for (const char* option : {"--events", "--calls"})
      args.insert(args.end(), {option, dir / (std::string("out.") + (option + 2))});
    if (std::find(args.begin(), args.end(), "--save") == args.end())
      args.insert(args.end(), {"--save", dir / "out.scn"});
    const auto run = test::runFlyCommand(args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_NE(run.err.find(inDir(c.message, dir)), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(dir.fileNames(), before) << "a file was left behind";
    EXPECT_LT(run.err.size(), longestMessage) << "a bad word is quoted, never shown whole";
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << "a control byte reached the terminal";
  }
}

// ---- Numbers that are not numbers, files that are not scenarios ----

// The default descent with its first `from` replaced by `to`.
std::string descentWith(const std::string& from, const std::string& to) {
  std::string text = test::readFile(descentFile());
  text.replace(text.find(from), from.size(), to);
  return text;
}

struct BadScenarioText {
  const char* name;
  std::string text;
  std::string message;  // a part of stderr; "{file}" stands for the scenario's path
};

TEST(FlyBadScenario, EachIsRefusedAtItsLineWithNothingFlownOrWritten) {
  std::string onlyCarriageReturns = test::readFile(descentFile());
  std::replace(onlyCarriageReturns.begin(), onlyCarriageReturns.end(), '\n', '\r');
  const BadScenarioText cases[] = {
      {"position not a number", descentWith("RPOS 0.000 6383010.000", "RPOS 0.000 nan"),
       "{file}:18: vessel 'Nerova': RPOS: 'nan' is not a number"},
      {"decimal comma", descentWith("RPOS 0.000 6383010.000", "RPOS 0.000 6383010,5"),
       "{file}:18: vessel 'Nerova': RPOS: '6383010,5' is not a number"},
      {"velocity missing a component",
       descentWith("RVEL 185.1479 -220.0000 0.0000", "RVEL 185 -220"),
       "{file}:19: vessel 'Nerova': RVEL: want 3 numbers, found 2 fields"},
      {"exponent without digits", descentWith("AROT 90.000", "AROT 1e"),
       "{file}:20: vessel 'Nerova': AROT: '1e' is not a number"},
      {"negative propellant", descentWith("PRPLEVEL 0:1.000000", "PRPLEVEL 0:-0.5"),
       "{file}:21: vessel 'Nerova': PRPLEVEL level: '-0.5' is out of range (0 to 1)"},
      {"index that does not fit",
       descentWith("ATTACHED 0:1,Nerova", "ATTACHED 0:4294967297,Nerova"),
       "{file}:32: vessel 'NerovaDoor': ATTACHED parent index: '4294967297' is out of range"},
      {"date not a number", descentWith("Date MJD 51544.5", "Date MJD inf"),
       "{file}:12: Date MJD: 'inf' is not a number"},
      {"clock a step cannot advance",
       descentWith("Date MJD 51544.5", "Date MJD 51544.5\n  SimTime 1e16"),
       "{file}:13: SimTime 10000000000000000 s is too large for a step of 0.01 s"},
      {"empty file", "", "{file}: no ship list"},
      {"binary junk",
       std::string("\x7f"
                   "ELF\x02\x01\x00\xff\xfe",
                   9),
       "{file}: no ship list"},
      {"only carriage returns", onlyCarriageReturns,
       "{file}: no ship list: the file has no BEGIN_SHIPS line (its lines end in a bare carriage "
       "return)"},
      {"byte-order mark on a later line",
       descentWith("BEGIN_SHIPS",
                   "\xEF\xBB\xBF"
                   "BEGIN_SHIPS"),
       "{file}: no ship list"},
  };
  for (const BadScenarioText& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScratchDir dir;
    const fs::path scenario = dir / "case.scn";
    test::writeFile(scenario, c.text);
    const auto before = dir.fileNames();
    const auto run =
        test::runFlyCommand({scenario, "--events", dir / "out.events", "--save", dir / "out.scn"});
    std::string message = c.message;
    message.replace(message.find("{file}"), 6, scenario.string());
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(dir.fileNames(), before) << "a file was written";
  }
}

TEST(FlyBadScenario, ALeadingByteOrderMarkIsNoPartOfTheText) {
  test::ScratchDir dir;
  test::writeFile(dir / "bom.scn", "\xEF\xBB\xBF" + test::readFile(descentFile()));
  const auto run = test::runFlyCommand({dir / "bom.scn", "--until", "0"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
}

// Every --dt in range keeps the default descent finite, so the flight is made to diverge by a
// capsule whose block lacks its RPOS line: it starts at the planet's centre.
TEST(FlyDiverging, StopsAtTheStepWithTheVesselTimeAndCauseAndWritesNothing) {
  test::ScratchDir dir;
  std::string text = test::readFile(descentFile());
  const std::size_t rpos = text.find("RPOS");
  text.erase(rpos, text.find('\n', rpos) + 1 - rpos);
  test::writeFile(dir / "no_rpos.scn", text);
  const auto run = test::runFlyCommand(
      {dir / "no_rpos.scn", "--events", dir / "out.events", "--save", dir / "out.scn"});
  EXPECT_EQ(run.exitCode, 3) << run.err;
  EXPECT_NE(run.err.find("vessel 'Nerova': its state is no longer finite at t = 0.01 s"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("does its block lack an RPOS line?"), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "") << "no summary";
  EXPECT_EQ(dir.fileNames(), std::vector<std::string>{"no_rpos.scn"});
}

}  // namespace
