// Whole scenario files through the built plug-ins: a capsule carrying its heat shield and its
// hatch door is read, written and read again; malformed files are refused with file and line
// and leave nothing behind; a failed write leaves the target as it was.
#include "sim/scenario/scenario_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "sim/runtime/host_error.h"
#include "sim/runtime/world_step.h"
#include "tests/support/addon_paths.h"
#include "tests/support/scratch_files.h"

namespace fs = std::filesystem;

namespace {

// A shell rides within this distance of the capsule's centre of gravity.
constexpr double riderReach_m = 3.0;

// An ATTACHED line gives the child's own attachment index first and the parent's second.
// "0:1,Capsule" joins point 0 of the door to point 1 of the capsule, which the round trip test
// below finds under the id ShuteDoor. The free text above BEGIN_DESC stands outside any section.
const std::string descentScenario = R"(A capsule under way, with both shells on.
BEGIN_DESC
Capsule at 12 km ; the shells ride on it
END_DESC

BEGIN_ENVIRONMENT
  System Sol
  Date MJD 51544.75
END_ENVIRONMENT

BEGIN_SHIPS
Capsule:NerovaCapsule
  STATUS Orbiting Earth
  RPOS 6383110.000 0.000 0.000
  RVEL -220.0000 0.0000 15.0000
  AROT 10.000 20.000 30.000
  PRPLEVEL 0:1.000000
  MESHNAME capsule
  DOORMESHNAME door
  SHUTENAME01 main_chute
  SHUTENAME02 brake_chute
  PHIBS 0.25
END
Shield:NerovaReentryShield
  ATTACHED 0:0,Capsule
  MESHNAME shield
END
Door:NerovaShuteDoor
  ATTACHED 0:1,Capsule
  MESHNAME door
END
END_SHIPS

BEGIN_FOCUS
  Ship Capsule
END_FOCUS
)";

using TemporaryFolder = test::ScratchDir;

// Makes the parent folders first, because an ofstream does not create them. Binary mode keeps the
// line ends as given, and the unnamed stream closes at the end of its statement, so the text is on
// file before the caller reads it.
void writeFile(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// Equal texts, or the first line in which they differ.
::testing::AssertionResult sameText(const std::string& actual, const std::string& expected) {
  std::istringstream a(actual), e(expected);
  std::string lineA, lineE;
  for (int line = 1;; ++line) {
    // Both texts advance before anything is compared, so they stay on the same line number and a
    // text that ends early shows up as moreA != moreE. getline drops the newline, so a newline
    // missing only at the very end is no difference.
    const bool moreA = static_cast<bool>(std::getline(a, lineA));
    const bool moreE = static_cast<bool>(std::getline(e, lineE));
    if (!moreA && !moreE) return ::testing::AssertionSuccess();
    if (moreA != moreE || lineA != lineE)
      return ::testing::AssertionFailure()
             << "line " << line << ": got '" << (moreA ? lineA : "<end>") << "', want '"
             << (moreE ? lineE : "<end>") << "'";
  }
}

// An add-on tree whose Config/ holds the real class files and whatever a test adds; the
// plug-ins come from the build's Modules/.
class ScenarioFiles : public ::testing::Test {
 protected:
  // The class files are copied so that a test can add its own beside them without touching the
  // real add-on folder. A derived fixture that adds some must run this first, as it makes the
  // folders and fills them.
  void SetUp() override {
    fs::create_directories(root() / "Config" / "Vessels");
    for (const auto& entry : fs::directory_iterator(test::addonDir() / "Config" / "Vessels"))
      fs::copy_file(entry.path(), root() / "Config" / "Vessels" / entry.path().filename());
  }
  fs::path root() const { return folder.path() / "addon"; }
  fs::path scenarioFile(const std::string& name = "descent.scn") const {
    return folder.path() / "Scenarios" / name;
  }
  // Returns the path so that the call can stand directly as the loader's argument. A second call
  // with the same name replaces the first text, so a test that needs two files must name one of
  // them.
  fs::path withScenario(const std::string& text, const std::string& name = "descent.scn") {
    writeFile(scenarioFile(name), text);
    return scenarioFile(name);
  }

  TemporaryFolder folder;
};

// Throws on an unknown name instead of handing back null, so a vessel the loader failed to make
// ends the test with its name in the message rather than with a crash at the first use.
sim::Vessel& vesselNamed(const sim::Simulation& simulation, const std::string& name) {
  sim::Vessel* vessel = simulation.findVessel(name);
  if (vessel == nullptr) throw std::runtime_error("no vessel " + name);
  return *vessel;
}

// Loads the hand-written file, saves it, loads that save in a new world and saves again. The two
// saves are compared with each other, not with the original, since the writer may lay out numbers
// and lines differently from a person.
TEST_F(ScenarioFiles, CapsuleWithBothShellsIsReadWrittenAndReadAgain) {
  const fs::path original = withScenario(descentScenario);
  const fs::path saved = scenarioFile("saved.scn");
  const fs::path savedAgain = scenarioFile("saved-again.scn");
  {
    // This block ends the first world before the second one loads, so the second takes its
    // vessels, links and clock from the saved file.
    sim::Simulation simulation(test::modulesDir());
    const sim::ScenarioDocument document = sim::loadScenario(simulation, original, root());
    ASSERT_EQ(simulation.vessels().size(), 3u);
    const sim::Vessel& capsule = vesselNamed(simulation, "Capsule");
    const sim::Vessel& shield = vesselNamed(simulation, "Shield");
    const sim::Vessel& door = vesselNamed(simulation, "Door");
    EXPECT_EQ(capsule.attachmentById("ReentryShield", false)->child, &shield);
    EXPECT_EQ(capsule.attachmentById("ShuteDoor", false)->child, &door);
    // Whole metres are exact in a double, as is the .75 of the date below, so both are compared
    // without a tolerance.
    EXPECT_EQ(capsule.body.pos_planet, Eigen::Vector3d(6383110, 0, 0));
    EXPECT_LT((door.body.pos_planet - capsule.body.pos_planet).norm(), riderReach_m)
        << "the door rides on the capsule";
    EXPECT_EQ(simulation.mjd, 51544.75);
    EXPECT_TRUE(document.warnings.empty());
    // 12.5 is exact in binary and short in decimal, so the test can look for the literal text in
    // the save and compare the clock read back with ==.
    simulation.time_s = 12.5;
    sim::saveScenario(simulation, document, saved);
  }
  const std::string first = test::readFile(saved);
  EXPECT_NE(first.find("Capsule at 12 km ; the shells ride on it\n"), std::string::npos)
      << "other sections are kept as they were";
  EXPECT_NE(first.find("  ATTACHED 0:1,Capsule\n"), std::string::npos) << first;
  EXPECT_NE(first.find("  SimTime 12.5\n"), std::string::npos) << first;

  sim::Simulation simulation(test::modulesDir());
  const sim::ScenarioDocument document = sim::loadScenario(simulation, saved, root());
  EXPECT_EQ(simulation.time_s, 12.5);
  EXPECT_EQ(vesselNamed(simulation, "Capsule").attachmentById("ShuteDoor", false)->child,
            &vesselNamed(simulation, "Door"));
  // No step is flown between this load and this save, so a difference between the texts can only
  // come from reading or writing.
  sim::saveScenario(simulation, document, savedAgain);
  EXPECT_TRUE(sameText(test::readFile(savedAgain), first));
}

// The door's own RPOS lies a few metres from the planet's centre. Were it kept, or the door placed
// before its parent was read, the two would be some 6380 km apart instead of within riderReach_m.
TEST_F(ScenarioFiles, RidersArePlacedFromTheirParentAfterEveryVesselExists) {
  // The children come first in the file; their parent's state decides where they ride.
  const std::string childrenFirst =
      "BEGIN_SHIPS\n"
      "Door:NerovaShuteDoor\n  RPOS 1 2 3\n  ATTACHED 0:1,Capsule\nEND\n"
      "Capsule:NerovaCapsule\n  RPOS 6380000 0 0\n  PRPLEVEL 0:1\nEND\n"
      "END_SHIPS\n";
  sim::Simulation simulation(test::modulesDir());
  sim::loadScenario(simulation, withScenario(childrenFirst), root());
  const sim::Vessel& capsule = vesselNamed(simulation, "Capsule");
  const sim::Vessel& door = vesselNamed(simulation, "Door");
  EXPECT_LT((door.body.pos_planet - capsule.body.pos_planet).norm(), riderReach_m)
      << door.body.pos_planet.transpose();
}

// The capsule's block is empty, so nothing sets its tank's level: the load still succeeds, with a
// mass of 0 and one warning that names the vessel. A capsule with STATUS Landed and no such line
// gives no warning, as the resuming test below checks.
TEST_F(ScenarioFiles, ATankMissingFromTheBlockIsEmptyAndReported) {
  const std::string noTankLine = "BEGIN_SHIPS\nCapsule:NerovaCapsule\nEND\nEND_SHIPS\n";
  sim::Simulation simulation(test::modulesDir());
  const auto document = sim::loadScenario(simulation, withScenario(noTankLine), root());
  EXPECT_EQ(vesselNamed(simulation, "Capsule").tanks.at(0)->mass_kg, 0);
  ASSERT_EQ(document.warnings.size(), 1u);
  EXPECT_NE(document.warnings[0].find("'Capsule'"), std::string::npos) << document.warnings[0];
}

// ---- Resuming on the ground ----

// A save made after touchdown: the capsule landed with its tank burnt empty (so no PRPLEVEL
// line), the heat shield still rocking on the ground beside it.
std::string afterTouchdown(const std::string& shieldVelocity) {
  // Both positions lie within about 210 m of the y axis at a radius of some 6371 km, so y is very
  // nearly the vertical here. The second number of shieldVelocity is therefore the shield's climb
  // rate, negative when it sinks.
  return "BEGIN_SHIPS\n"
         "Capsule:NerovaCapsule\n  STATUS Landed Earth\n  RPOS -85.089 6371009.094 184.636\n"
         "  RVEL 0.0000 0.0000 0.0000\n  AROT -94.034 -4.593 131.363\nEND\n"
         "Shield:NerovaReentryShield\n  STATUS Orbiting Earth\n"
         "  RPOS -87.999 6371010.041 187.184\n  RVEL " +
         shieldVelocity +
         "\n  AROT 87.633 2.699 -131.257\n  VROT -10.6615 0.0000 0.0000\nEND\nEND_SHIPS\n";
}

// The touchdowns announced over `seconds` of flight, by vessel, with their vertical speed.
std::vector<std::pair<std::string, double>> touchdownsOver(sim::Simulation& simulation,
                                                           double seconds) {
  std::vector<std::pair<std::string, double>> touchdowns;
  // The handler is set after the load and before the first step, so it hears the first frame's
  // events but none from loading. It replaces any handler the simulation already had.
  simulation.onEvent = [&](const sim::HostEvent& event) {
    if (event.kind == "touchdown") touchdowns.emplace_back(event.vessel->name, event.value);
  };
  constexpr double step_s = 0.01;
  for (double t = 0; t < seconds; t += step_s) sim::stepWorld(simulation, step_s);
  return touchdowns;
}

TEST_F(ScenarioFiles, ResumedOnTheGroundNoTouchdownAndNoWarningOfAnEmptyTank) {
  sim::Simulation simulation(test::modulesDir());
  const auto document = sim::loadScenarioText(simulation, afterTouchdown("0.0249 -0.2483 -0.0218"),
                                              "resumed.scn", root());
  // GoogleTest evaluates the streamed message only when the check fails, so front() is reached
  // only if there is a warning to show.
  EXPECT_TRUE(document.warnings.empty()) << document.warnings.front();
  EXPECT_EQ(vesselNamed(simulation, "Capsule").tanks.at(0)->mass_kg, 0);
  EXPECT_TRUE(touchdownsOver(simulation, 1).empty());
}

// Thrown up at 8 m/s under about 9.8 m/s2, the shield is back after roughly 2 * 8 / 9.8 = 1.6 s,
// from a height of about 3.3 m. Two seconds therefore hold its one return to the ground. The
// landed capsule must add no touchdown of its own.
TEST_F(ScenarioFiles, ResumedOnTheGroundTouchesDownAgainOnceItHasLeftTheGround) {
  sim::Simulation simulation(test::modulesDir());
  const std::string upwards = "0.0000 8.0000 0.0000";  // radially up, clear of the ground
  sim::loadScenarioText(simulation, afterTouchdown(upwards), "resumed.scn", root());
  const auto touchdowns = touchdownsOver(simulation, 2);
  ASSERT_EQ(touchdowns.size(), 1u);
  EXPECT_EQ(touchdowns[0].first, "Shield");
  EXPECT_LT(touchdowns[0].second, 0) << "coming down";
}

// The vessel comes from createVessel and the document is empty, so the writer has no earlier
// sections to copy and must produce the environment itself. The text is only parsed, not loaded,
// and the date must come back exactly, so it has to be written with enough digits.
TEST_F(ScenarioFiles, AFreshWorldIsWrittenWithAnEnvironmentAndItsShipList) {
  sim::Simulation simulation(test::modulesDir());
  simulation.createVessel("Solo", "NerovaReentryShield",
                          simulation.module("nerova_reentry_shield"));
  const std::string text = sim::scenarioText(simulation, sim::ScenarioDocument{});
  const sim::ScenarioDocument read = sim::parseScenarioText(text, "fresh");
  ASSERT_EQ(read.vessels.size(), 1u);
  EXPECT_EQ(read.vessels[0].name, "Solo");
  EXPECT_EQ(read.vessels[0].className, "NerovaReentryShield");
  EXPECT_EQ(read.mjd, simulation.mjd);
  EXPECT_EQ(read.time_s, 0.0);
}

// ---- Refused files ----

struct BadScenario {
  // Also serves as the test's name suffix, so it must be unique and made of letters, digits or
  // underscores, as GoogleTest requires.
  const char* label;
  std::string text;
  // Sought anywhere in the text of the error's where(), so it can be a fragment of the message.
  std::string messagePart;
  // Counted from 1 with blank lines included. A block or section that is never closed is reported
  // at the line that opens it, a bad link at its ATTACHED line.
  int line;  // of the scenario file
};

const std::string capsuleBlock = "Capsule:NerovaCapsule\n  PRPLEVEL 0:1\nEND\n";

const BadScenario badScenarios[] = {
    {"BlockWithoutEnd", "BEGIN_SHIPS\nCapsule:NerovaCapsule\n  FAR 1\nEND_SHIPS\n", "no END", 2},
    {"BlockWithoutEndAtTheEndOfTheFile", "\nBEGIN_SHIPS\nCapsule:NerovaCapsule\n  FAR 1\n",
     "no END", 3},
    {"ShipListWithoutItsEnd", "BEGIN_SHIPS\n" + capsuleBlock, "END_SHIPS", 1},
    {"EnvironmentWithoutItsEnd",
     "BEGIN_ENVIRONMENT\n  Date MJD junk\nEND_ENVIR\nBEGIN_SHIPS\n" + capsuleBlock + "END_SHIPS\n",
     "no END_ENVIRONMENT", 1},
    {"HeaderWithoutClass", "BEGIN_SHIPS\nCapsule\nEND\nEND_SHIPS\n", "name:class", 2},
    {"TwoVesselsOfOneName", "BEGIN_SHIPS\n" + capsuleBlock + capsuleBlock + "END_SHIPS\n",
     "second vessel named 'Capsule'", 5},
    {"UnknownClass", "BEGIN_SHIPS\n" + capsuleBlock + "X:NoSuchClass\nEND\nEND_SHIPS\n",
     "no configuration file", 5},
    {"ClassWithAPath", "BEGIN_SHIPS\nX:../Vessels/NerovaCapsule\nEND\nEND_SHIPS\n",
     "not a plain name", 2},
    {"ModuleWithAPath", "BEGIN_SHIPS\nX:PathModule\nEND\nEND_SHIPS\n", "not a plain name", 2},
    {"ConfigWithoutModule", "BEGIN_SHIPS\nX:NoModule\nEND\nEND_SHIPS\n", "no Module line", 2},
    {"ModuleNotBuilt", "BEGIN_SHIPS\nX:MissingModule\nEND\nEND_SHIPS\n", "not found", 2},
    {"AttachedToNoVessel",
     "BEGIN_SHIPS\n" + capsuleBlock +
         "Door:NerovaShuteDoor\n  ATTACHED 0:1,Capsul\nEND\nEND_SHIPS\n",
     "names no vessel 'Capsul'", 6},
    {"AttachedByAMissingChildIndex",
     "BEGIN_SHIPS\n" + capsuleBlock +
         "Door:NerovaShuteDoor\n  ATTACHED 1:1,Capsule\nEND\nEND_SHIPS\n",
     "index 1", 6},
    {"AttachedToAMissingParentIndex",
     "BEGIN_SHIPS\n" + capsuleBlock +
         "Door:NerovaShuteDoor\n\n  ATTACHED 0:2,Capsule\nEND\nEND_SHIPS\n",
     "index 2", 7},
    {"AttachedWithoutIndices",
     "BEGIN_SHIPS\n" + capsuleBlock + "Door:NerovaShuteDoor\n  ATTACHED Capsule\nEND\nEND_SHIPS\n",
     "not in the form", 6},
    {"TwoChildrenOnOnePoint",
     "BEGIN_SHIPS\n" + capsuleBlock +
         "A:NerovaShuteDoor\n  ATTACHED 0:1,Capsule\nEND\nB:NerovaShuteDoor\n  ATTACHED "
         "0:1,Capsule\n"
         "END\nEND_SHIPS\n",
     "already carries 'A'", 9},
    {"AttachedToItself", "BEGIN_SHIPS\nDoor:NerovaShuteDoor\n  ATTACHED 0:0,Door\nEND\nEND_SHIPS\n",
     "itself", 3},
};

class RefusedScenario : public ScenarioFiles, public ::testing::WithParamInterface<BadScenario> {
 protected:
  // The base fixture goes first because it creates the folder these files go into. Each added
  // class fails at a different step of finding its module: a name with a path in it, no Module
  // line, and a plain name for which no module was built.
  void SetUp() override {
    ScenarioFiles::SetUp();
    const fs::path vessels = root() / "Config" / "Vessels";
    writeFile(vessels / "PathModule.cfg", "ClassName = PathModule\nModule = ../nerova_capsule\n");
    writeFile(vessels / "NoModule.cfg", "ClassName = NoModule\n");
    writeFile(vessels / "MissingModule.cfg", "Module = nerova_not_built\n");
  }
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// BadScenario. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const BadScenario& bad, std::ostream* out) {
  *out << bad.label;
}

TEST_P(RefusedScenario, NamesFileAndLineAndLeavesNoVessel) {
  const BadScenario& bad = GetParam();
  const fs::path file = withScenario(bad.text);
  sim::Simulation simulation(test::modulesDir());
  try {
    sim::loadScenario(simulation, file, root());
    // FAIL returns from the test at once, so the checks below run only when the load was refused.
    FAIL() << "the scenario was accepted";
  } catch (const sim::HostError& error) {
    EXPECT_EQ(error.file(), file.string());
    EXPECT_EQ(error.line(), bad.line) << error.where();
    EXPECT_NE(error.where().find(bad.messagePart), std::string::npos) << error.where();
  }
  // Several cases have a valid capsule block ahead of the bad one, so this also covers a load that
  // fails partway: the earlier vessel must not remain in the world.
  EXPECT_TRUE(simulation.vessels().empty());
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedScenario, ::testing::ValuesIn(badScenarios),
                         [](const auto& info) { return std::string(info.param.label); });

// Only a regular file is read: a FIFO with no writer would hold the load for ever, and a
// device such as /dev/zero would be read until memory runs out.
TEST_F(ScenarioFiles, AMissingFileOrOneThatIsNotARegularFileIsRefusedByName) {
  const fs::path fifo = scenarioFile("fifo.scn");
  fs::create_directories(fifo.parent_path());
  // The mode lets the owner read and write, so a refusal cannot come from permissions. The result
  // is asserted because, without the FIFO, the path would only repeat the missing file's case.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::pair<fs::path, std::string> refused[] = {
      {scenarioFile("missing.scn"), "cannot open scenario file: no such file"},
      {folder.path(), "cannot open scenario file: it is a folder"},
      {fifo, "cannot open scenario file: it is a FIFO, not a regular file"},
      {"/dev/zero", "cannot open scenario file: it is a device, not a regular file"},
  };
  for (const auto& [file, message] : refused) {
    sim::Simulation simulation(test::modulesDir());
    try {
      sim::loadScenario(simulation, file, root());
      // Records the failure without leaving the test, unlike FAIL, so the remaining paths are
      // still tried.
      ADD_FAILURE() << file << " was read";
    } catch (const sim::HostError& error) {
      EXPECT_EQ(error.file(), file.string());
      // The whole message is compared, which shows that what() carries the reason alone while the
      // path is kept in file().
      EXPECT_EQ(std::string(error.what()), message);
    }
    EXPECT_TRUE(simulation.vessels().empty());
  }
}

// The clock moves in steps of its resolution, which grows with the time: a step of dt_s is
// flown within clockStepTolerance of its length up to the largest time allowed, and a
// scenario whose clock would reach the next power of two, where the resolution doubles past
// the tolerance, is refused.
TEST(ScenarioClock, StepsHoldTheirToleranceAtTheLimitAndOnePastItIsRefused) {
  // Only the file name and the clock's line are filled in, and the refusal below must report that
  // line, 9.
  sim::ScenarioDocument document;
  document.file = "clock.scn";
  document.timeLine = 9;
  for (const double dt_s : {1e-4, 0.01, 0.05}) {
    // Resolution 2^e holds in [2^(e+52), 2^(e+53)); the largest 2^e within the tolerance.
    const int e = static_cast<int>(std::floor(std::log2(sim::clockStepTolerance * dt_s)));
    // A double has 53 significant bits, so its spacing is 2^e from 2^(e+52) up to 2^(e+53). If
    // tolerance times step were 0.001, e would be floor(-9.97) = -10, the spacing about 0.00098 s
    // and this bound 2^43 s.
    const double nextBinade_s = std::ldexp(1.0, e + 53);
    // The last double below the bound, so the accepted and the refused time are direct neighbours
    // and the test pins the limit exactly.
    const double limit_s = std::nextafter(nextBinade_s, 0.0);
    sim::Simulation simulation(test::modulesDir());
    // Starting about a hundred steps short of the limit keeps the loop brief while still flying in
    // the coarsest spacing allowed.
    simulation.time_s = limit_s - 100 * dt_s;
    EXPECT_NO_THROW(sim::refuseStuckClock(document, simulation, dt_s, limit_s)) << dt_s;
    for (double t_s = simulation.time_s; t_s + dt_s < limit_s; t_s += dt_s) {
      // The sum is rounded to the clock's spacing, and taking t_s away again leaves the step
      // really flown. Simplifying this to dt_s would remove the very error being measured.
      const double flown_s = (t_s + dt_s) - t_s;
      ASSERT_LE(std::fabs(flown_s - dt_s), sim::clockStepTolerance * dt_s)
          << "a step of " << dt_s << " s at t = " << t_s << " s flew " << flown_s << " s";
    }
    try {
      sim::refuseStuckClock(document, simulation, dt_s, nextBinade_s);
      ADD_FAILURE() << "a clock reaching " << nextBinade_s << " s passed with a step of " << dt_s;
    } catch (const sim::HostError& error) {
      EXPECT_EQ(error.line(), 9);
      EXPECT_NE(std::string(error.what()).find("too large for a step"), std::string::npos);
    }
  }
}

// ---- Writing ----

// Lets files grow to `limit_bytes` only, while it lives; a write beyond fails instead of
// raising the file-size signal.
class FileSizeLimit {
 public:
  // The signal is ignored before the limit drops, since its default action ends the process; once
  // ignored, an oversized write returns an error instead. Only the soft limit is lowered, because
  // an unprivileged process could not raise a lowered hard limit again. Both settings hold for the
  // whole process, so the object should live just around the write under test.
  explicit FileSizeLimit(rlim_t limit_bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved_;
    limited.rlim_cur = limit_bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  // Undone in reverse order: the limit is lifted while the signal is still ignored, then the
  // earlier handler comes back.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  // A copy would restore the settings a second time, perhaps in the middle of another limit's
  // life.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*previousHandler_)(int) = SIG_DFL;
};

// Bare names, not paths, without entering subfolders. directory_iterator gives no fixed order, so
// compare the count or sort first.
std::vector<fs::path> filesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path().filename());
  return files;
}

// Saves twice over a file that already exists, first under a size limit and then without it. The
// second save's success shows that the limit alone caused the first to fail.
TEST_F(ScenarioFiles, AFailedWriteLeavesTheTargetAsItWas) {
  const fs::path target = withScenario("the user's own scenario\n", "mine.scn");
  sim::Simulation simulation(test::modulesDir());
  const auto document = sim::loadScenario(simulation, withScenario(descentScenario), root());
  const std::size_t lessThanTheScenario_bytes = 256;
  {
    FileSizeLimit limit(lessThanTheScenario_bytes);
    EXPECT_THROW(sim::saveScenario(simulation, document, target), sim::HostError);
  }
  EXPECT_EQ(test::readFile(target), "the user's own scenario\n");
  // The two files are mine.scn and the descent.scn that was loaded; a third would be a leftover of
  // the failed save.
  EXPECT_EQ(filesIn(target.parent_path()).size(), 2u) << "no temporary file is left";

  sim::saveScenario(simulation, document, target);
  EXPECT_EQ(test::readFile(target), sim::scenarioText(simulation, document));
  EXPECT_EQ(filesIn(target.parent_path()).size(), 2u);
}

// An empty world and document are enough, as the save must fail on the folder. The error names the
// requested target, and the last check makes sure the folder was not created along the way.
TEST_F(ScenarioFiles, WritingIntoAMissingFolderIsRefusedByName) {
  sim::Simulation simulation(test::modulesDir());
  const fs::path target = folder.path() / "no-such-folder" / "out.scn";
  try {
    sim::saveScenario(simulation, sim::ScenarioDocument{}, target);
    FAIL() << "nothing to write into";
  } catch (const sim::HostError& error) {
    EXPECT_EQ(error.file(), target.string());
  }
  EXPECT_FALSE(fs::exists(target.parent_path()));
}

}  // namespace
