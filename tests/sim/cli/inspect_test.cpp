// nerova-sim inspect: what a class declares, and the polar of the capsule's airfoil sampled
// into CSV and SVG.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "sim/cli/inspect_command.h"
#include "tests/sim/outputs/xml_check.h"
#include "tests/support/addon_paths.h"
#include "tests/support/scratch_files.h"

namespace {

namespace fs = std::filesystem;

using Scratch = test::ScratchDir;

// What one run of the command gave back; the code stays -1 until runInspect has returned.
struct Result {
  int code = -1;
  std::string out, err;
};

// Calls the command inside the test process with string streams in place of stdout and stderr. The
// options are taken by value so that an empty root can be replaced by the add-on folder under
// test.
Result inspect(sim::cli::InspectOptions options) {
  if (options.root.empty()) options.root = test::addonDir().string();
  std::ostringstream out, err;
  Result result;
  result.code = sim::cli::runInspect(options, out, err);
  result.out = out.str();
  result.err = err.str();
  return result;
}

TEST(Inspect, ShowsTheCapsulesDeclaredClass) {
  const Result r = inspect({.className = "NerovaCapsule", .root = {}, .polar = {}, .plot = {}});
  ASSERT_EQ(r.code, 0) << r.err;
  // Each entry is a fragment looked for on its own, so neither the order of the lines nor the text
  // around them is checked.
  for (const char* expected :
       {"module  nerova_capsule (", "version 60425", "empty mass      2800 kg",
        "touchdown points (stiffness 56000 N/m", "attachments: 2", "id \"ReentryShield\"",
        "id \"ShuteDoor\"", "tanks: 1", "thrusters: 4", "dir (-0.547837, -0.653674, 0.522096)",
        "airfoils: 1", "vertical lift", "chord 3.5 m", "drag elements: 2"})
    EXPECT_THAT(r.out, testing::HasSubstr(expected));
}

TEST(Inspect, ShowsAShellHangingByItsCapsuleAttachment) {
  const Result r = inspect({.className = "NerovaShuteDoor", .root = {}, .polar = {}, .plot = {}});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_THAT(r.out, testing::HasSubstr("to parent 0  id \"Capsule\""));
  EXPECT_THAT(r.out, testing::HasSubstr("airfoils: 0"));
  EXPECT_THAT(r.out, testing::HasSubstr("(host default)"));  // the shell sets no inertia
}

// What inspect is given is refused by name, with what is wrong: no such class or tree, a file
// that is not a regular one (a FIFO would hold it, a device be read without end), a name with
// control bytes shown escaped and a long one cut short.
TEST(Inspect, RefusesUnknownClassesTreesAndFilesItCannotRead) {
  Scratch dir;
  const fs::path tree = dir / "tree";
  fs::create_directories(tree / "Config/Vessels");
  // The real modules are linked beside a Config folder that belongs to the test, so a faulty class
  // file can be added without touching the add-on.
  fs::create_directory_symlink(test::modulesDir(), tree / "Modules");
  ASSERT_EQ(::mkfifo((tree / "Config/Vessels/Piped.cfg").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir / "piped.scn").c_str(), 0600), 0);
  fs::create_directory(dir / "folder.msh");
  // A link rather than a plain file: the refusal has to depend on what the path leads to.
  fs::create_symlink("/dev/zero", dir / "zero.msh");
  struct Case {
    std::string className, root, message;
  };
  // An empty root stands for the real add-on, filled in by inspect. The expected messages for the
  // control bytes hold a literal backslash and "x1b", not the byte itself, and the million-letter
  // name is expected back as its first 40 letters and three dots.
  const Case cases[] = {
      {"NoSuchClass", "", "NoSuchClass.cfg"},
      {"../Vessels/NerovaCapsule", "", "../Vessels/NerovaCapsule"},
      {"NerovaCapsule", "/nonexistent", "not an add-on tree"},
      {"Piped", tree, "Piped.cfg: cannot open class configuration: it is a FIFO"},
      {dir / "piped.scn", "", "piped.scn: cannot open scenario file: it is a FIFO"},
      {dir / "folder.msh", "", "folder.msh: cannot open the mesh file: it is a folder"},
      {dir / "zero.msh", "", "zero.msh: cannot open the mesh file: it is a device"},
      {"Nerova\x1b]0;owned\x07", "", "class name 'Nerova\\x1b]0;owned\\x07' is not a plain name"},
      {std::string(1'000'000, 'N'), "", "class name '" + std::string(40, 'N') + "...' is longer"},
  };
  // Far below the million bytes of the longest name, so a message that repeated it in full would
  // fail.
  constexpr std::size_t longestMessage = 400;
  for (const Case& c : cases) {
    const Result r = inspect({.className = c.className, .root = c.root, .polar = {}, .plot = {}});
    // Shortened only for the failure output, which would otherwise print the million-letter name.
    const std::string name = c.className.substr(0, 60);
    EXPECT_EQ(r.code, 2) << name;
    EXPECT_THAT(r.err, testing::HasSubstr(c.message)) << name;
    EXPECT_LT(r.err.size(), longestMessage) << name;
    // The raw escape byte must not reach the terminal, even where the escaped form is also
    // present.
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << name;
    EXPECT_EQ(r.out, "");
  }
}

// A target that cannot be written is refused before anything is shown, with the reason.
TEST(Inspect, ChecksItsTargetsBeforeItShowsAnything) {
  Scratch scratch;
  // The folder "none" does not exist, so the table cannot be written, while the chart's path could
  // be.
  const Result r = inspect({.className = "NerovaCapsule",
                            .root = {},
                            .polar = scratch / "none/polar.csv",
                            .plot = scratch / "polar.svg"});
  EXPECT_EQ(r.code, 2);
  EXPECT_THAT(r.err, testing::HasSubstr("none/polar.csv: cannot write file: No such file"));
  EXPECT_EQ(r.out, "");
  // Also shows that checking the writable chart path left no empty file behind.
  EXPECT_TRUE(fs::is_empty(scratch.path()));
}

// Options for a run that only lists something. The class name field also takes the path of a
// scenario or a mesh file, which the mesh tests below rely on.
sim::cli::InspectOptions target(const std::string& name) {
  return {.className = name, .root = {}, .polar = {}, .plot = {}};
}

TEST(InspectMeshes, ListsEachVesselsMeshSlotsOfAScenario) {
  const Result r = inspect(target("Scenarios/Nerova/BrakeChute.scn"));
  ASSERT_EQ(r.code, 0) << r.err;
  // With all meshes found nothing is reported; the test with missing meshes expects a message here
  // although its exit code is 0 too.
  EXPECT_EQ(r.err, "");
  for (const char* expected :
       {"Nerova (NerovaCapsule): 3 mesh slot(s)", "slot 0  Nerova\\Capsule", "Hull  material 1",
        "slot 1  Nerova\\ShuteDoor", "offset (0, 0.4, 0.9) m", "slot 2  Nerova\\BrakeShute",
        "Canopy  material 1 \"canopy\"", "Lines  material 2 \"lines\"",
        "NerovaShield (NerovaReentryShield): 1 mesh slot(s)", "bounding box: (-1, -1, -0.41)"})
    EXPECT_THAT(r.out, testing::HasSubstr(expected));
}

TEST(InspectMeshes, ListsAMeshFileAndRefusesAMalformedOne) {
  Scratch dir;
  // The first group is one triangle and its label carries a raw escape byte, which must come out
  // escaped. The second has no label, vertices or triangles, yet still counts as a group. The
  // corners (0,0,0), (2,0,0) and (0,1,-1) give a box from (0,0,-1) to (2,1,0).
  test::writeFile(dir / "plate.msh",
                  "MSHX1\nGROUPS 2\nLABEL Pl\x1b[2Jate\nGEOM 3 1\n0 0 0\n2 0 0\n0 1 -1\n0 1 2\n"
                  "GEOM 0 0\nMATERIALS 0\n");
  const Result r = inspect(target(dir / "plate.msh"));
  ASSERT_EQ(r.code, 0) << r.err;
  for (const char* expected :
       {"groups: 2, vertices 3, triangles 1",
        "0  Pl\\x1b[2Jate  material 0 (plain white)  vertices 3", "1  (no label)",
        "bounding box: (0, 0, -1) to (2, 1, 0) m", "materials: 0"})
    EXPECT_THAT(r.out, testing::HasSubstr(expected));

  test::writeFile(dir / "bad.msh", "MSHX1\nGROUPS 1\nGEOM 1 0\n");
  const Result bad = inspect(target(dir / "bad.msh"));
  EXPECT_EQ(bad.code, 2);
  EXPECT_THAT(bad.err, testing::HasSubstr("bad.msh:3: file ends"));
  EXPECT_EQ(bad.out, "");
}

TEST(InspectMeshes, ScenarioWithMissingMeshFilesListsSlotsShowingNothing) {
  Scratch tree;
  // Links just these three folders, so the scenario and its classes load while the mesh files they
  // name are not found.
  for (const char* folder : {"Config", "Modules", "Scenarios"})
    fs::create_directory_symlink(test::addonDir() / folder, tree.path() / folder);
  sim::cli::InspectOptions options = target("Scenarios/Nerova/Descent.scn");
  options.root = tree.path().string();
  const Result r = inspect(options);
  ASSERT_EQ(r.code, 0) << r.err;
  // A missing mesh is not fatal: the slot is still listed, and the message goes to stderr.
  EXPECT_THAT(r.out, testing::HasSubstr("slot 0  shows nothing (no mesh loaded)"));
  EXPECT_THAT(r.err, testing::HasSubstr("mesh not found: "));
}

// The capsule's coefficient table: angle of attack, lift, moment and drag at each breakpoint.
struct Breakpoint {
  int aoa_deg;
  double cl, cm, cd;
};
// Must stay in ascending order of angle, because the interpolation test takes neighbours as the
// ends of a segment. Lift and moment change sign with the angle and drag does not: -150 and 150
// degrees have lift -0.3 and 0.3 but the same drag of 1.0.
constexpr Breakpoint capsuleTable[] = {
    {-180, 0, 0, 1.6},         {-160, -0.21, 0.004, 1.4}, {-150, -0.3, 0.006, 1.0},
    {-120, -0.15, 0.012, 0.6}, {-90, 0, 0.015, 0.75},     {0, 0, 0, 0},
    {90, 0, -0.015, 0.75},     {120, 0.15, -0.012, 0.6},  {150, 0.3, -0.006, 1.0},
    {160, 0.21, -0.004, 1.4},  {180, 0, 0, 1.6}};

// Runs inspect once for each test, writing the table and the chart into that test's own scratch
// folder, and parses the CSV into rows keyed by whole degrees. The chart is left on disk for the
// test that reads it.
class CapsulePolar : public testing::Test {
 protected:
  void SetUp() override {
    const Result r = inspect({.className = "NerovaCapsule",
                              .root = {},
                              .polar = scratch_ / "polar.csv",
                              .plot = scratch_ / "polar.svg"});
    // A fatal failure in SetUp keeps the test body from running, so the tests can count on both
    // files having been written.
    ASSERT_EQ(r.code, 0) << r.err;
    std::istringstream in(test::readFile(scratch_ / "polar.csv"));
    std::getline(in, header_);
    for (std::string line; std::getline(in, line);) {
      std::istringstream fields(line);
      std::string deg, cl, cm, cd;
      std::getline(fields, deg, ',');
      std::getline(fields, cl, ',');
      std::getline(fields, cm, ',');
      std::getline(fields, cd, ',');
      // A repeated angle would overwrite its row in the map, which is why the lines are counted
      // separately.
      rows_[std::stoi(deg)] = {std::stoi(deg), std::stod(cl), std::stod(cm), std::stod(cd)};
      ++rowCount_;
    }
  }

  Scratch scratch_;
  std::string header_;
  std::map<int, Breakpoint> rows_;
  int rowCount_ = 0;
};

TEST_F(CapsulePolar, SamplesEveryDegreeAndHoldsTheTableAtItsBreakpoints) {
  EXPECT_EQ(header_, "aoa_deg,cl,cm,cd");
  // From -180 to 180 inclusive is 361 whole degrees. With as many lines as distinct keys, and
  // those two as the ends, no degree is missing or repeated.
  EXPECT_EQ(rowCount_, 361);
  ASSERT_EQ(rows_.size(), 361u);
  EXPECT_EQ(rows_.begin()->first, -180);
  EXPECT_EQ(rows_.rbegin()->first, 180);
  for (const Breakpoint& b : capsuleTable) {
    const Breakpoint& row = rows_.at(b.aoa_deg);
    // Compared exactly, without tolerance: the text in the CSV has to parse to the same double as
    // the literal in the table.
    EXPECT_EQ(row.cl, b.cl) << b.aoa_deg << " deg";
    EXPECT_EQ(row.cm, b.cm) << b.aoa_deg << " deg";
    EXPECT_EQ(row.cd, b.cd) << b.aoa_deg << " deg";
  }
}

TEST_F(CapsulePolar, IsStraightBetweenBreakpoints) {
  for (std::size_t i = 0; i + 1 < std::size(capsuleTable); ++i) {
    const Breakpoint& a = capsuleTable[i];
    const Breakpoint& b = capsuleTable[i + 1];
    // Visits only the degrees strictly between two breakpoints, as the ends are covered by the
    // exact test.
    for (int deg = a.aoa_deg + 1; deg < b.aoa_deg; ++deg) {
      // The cast avoids integer division, which would make every fraction 0. At -170, between -180
      // and -160, f is 10/20 = 0.5, so lift is -0.105, moment 0.002 and drag 1.5.
      const double f = static_cast<double>(deg - a.aoa_deg) / (b.aoa_deg - a.aoa_deg);
      const Breakpoint& row = rows_.at(deg);
      EXPECT_NEAR(row.cl, a.cl + f * (b.cl - a.cl), 1e-9) << deg << " deg";
      EXPECT_NEAR(row.cm, a.cm + f * (b.cm - a.cm), 1e-9) << deg << " deg";
      EXPECT_NEAR(row.cd, a.cd + f * (b.cd - a.cd), 1e-9) << deg << " deg";
    }
  }
}

TEST_F(CapsulePolar, ChartIsWellFormedWithACurvePerCoefficient) {
  // The reader returns a flat list in which children are indexes into that same list, so a curve
  // is reached through its group's first child.
  const auto elements = test::XmlReader::read(test::readFile(scratch_ / "polar.svg"));
  std::map<std::string, std::size_t> points;
  for (const auto& e : elements)
    if (e.name == "g" && e.attributes.contains("data-coefficient")) {
      ASSERT_EQ(e.children.size(), 1u);
      const std::string& list = elements[e.children[0]].attributes.at("points");
      // Points are separated by single spaces, so 361 points hold 360 spaces; a doubled or
      // trailing space would raise the count.
      points[e.attributes.at("data-coefficient")] =
          static_cast<std::size_t>(std::count(list.begin(), list.end(), ' ')) + 1;
    }
  // Comparing whole maps also fails on a missing curve or one for an unexpected coefficient.
  EXPECT_EQ(points, (std::map<std::string, std::size_t>{{"cd", 361}, {"cl", 361}, {"cm", 361}}));
}

// The chart test is only worth as much as its reader, so the reader is tried here on one fault at
// a time.
TEST(XmlReader, RefusesWhatIsNotWellFormed) {
  const char* faulty[] = {
      "<?xml version=\"1.0\"?><svg><g></svg></g>",             // crossed
      "<?xml version=\"1.0\"?><svg><g></svg>",                 // never closed
      "<?xml version=\"1.0\"?><svg a=1/>",                     // unquoted
      "<?xml version=\"1.0\"?><svg a=\"1\" a=\"2\"/>",         // twice
      "<?xml version=\"1.0\"?><svg><text>a & b</text></svg>",  // bare ampersand
      "<?xml version=\"1.0\"?><svg a=\"<\"/>",                 // '<' in a value
      "<?xml version=\"1.0\"?><svg/><svg/>",                   // two roots
      "<svg/>",                                                // no declaration
  };
  for (const char* text : faulty)
    EXPECT_THROW(test::XmlReader::read(text), std::runtime_error) << text;
  // A sound document must still pass, or a reader that threw on everything would satisfy the loop
  // above. It has line breaks around the root, a comment, and both named and numeric character
  // references.
  EXPECT_NO_THROW(
      test::XmlReader::read("<?xml version=\"1.0\"?>\n<svg x=\"a &amp; b\"><!-- c "
                            "--><text>&#8722;1 &lt; 2</text></svg>\n"));
}

}  // namespace
