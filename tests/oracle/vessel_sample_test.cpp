// The recorder's rows and events: its columns are the host trace's, a row fills each of them,
// the events between two samples are those a host flight announces, and its attitude
// quaternion is the rotation of the simulator's matrix.
#include "oracle/recorder/vessel_sample.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "sim/cli/fly_command.h"
#include "tests/support/addon_paths.h"
#include "tests/support/scratch_files.h"

namespace {

// Splits at every comma and knows nothing of quotes, so a quoted name with a comma counts as two
// fields. A trailing newline stays in the last field, and an empty field after a final comma is
// dropped, since getline finds nothing left to read.
std::vector<std::string> fieldsOf(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, ',')) fields.push_back(field);
  return fields;
}

// Runs a short host flight to get a real trace header, so a column renamed, added or moved on
// either side breaks the match.
TEST(RecorderTrace, HasTheHostTraceColumnsUpToItsDragElements) {
  test::ScratchDir scratch;
  sim::cli::FlyOptions options;
  options.root = test::addonDir().string();
  options.until = "1";
  options.trace = scratch / "trace.csv";
  std::ostringstream out, err;
  ASSERT_EQ(sim::cli::runFly(options, out, err), 0) << err.str();
  const std::vector<std::string> host = fieldsOf(test::linesOf(test::readFile(options.trace))[0]);
  const std::vector<std::string> recorder = fieldsOf(oracle::traceHeader());
  // This must hold before the next line, where `host.begin() + recorder.size()` would otherwise
  // run past the end of a shorter host header.
  ASSERT_LT(recorder.size(), host.size());
  EXPECT_EQ(std::vector<std::string>(host.begin(), host.begin() + recorder.size()), recorder);
  // The numbering restarts at the first column the recorder lacks: that one must be drag_0, the
  // next drag_1, and so on to the end of the header.
  for (std::size_t i = recorder.size(); i < host.size(); ++i)
    EXPECT_EQ(host[i], "drag_" + std::to_string(i - recorder.size()));
}

TEST(RecorderTrace, RowFillsEveryColumnInItsOrder) {
  oracle::VesselSample v;
  v.name = "Capsule, main";
  v.alt_m = 12000;
  v.v_vert_m_s = -220;
  v.pos_planet = {1, 2, 3};
  v.mass_kg = 2825.76;
  v.landed = true;
  v.lon_deg = -10.5;
  v.v_north_m_s = 0.25;
  const std::string row = oracle::traceRow(1.5, v);
  // Fields left unset print their defaults, and the landed flag prints as a word. The name is
  // quoted because it holds a comma.
  EXPECT_EQ(row,
            "1.5,\"Capsule, main\",12000,-220,1,2,3,0,0,0,0,0,0,1,0,0,0,0,0,0,2825.76,landed,"
            "-10.5,0,0,0.25\n");
  // The quoted name holds one comma: one field more than the columns when split bare.
  EXPECT_EQ(fieldsOf(row).size(), fieldsOf(oracle::traceHeader()).size() + 1);
  // An altitude that is not a number leaves its field empty but keeps both commas, so -220 stays
  // in its own column.
  v.alt_m = std::nan("");
  EXPECT_THAT(oracle::traceRow(0, v), testing::StartsWith("0,\"Capsule, main\",,-220,"));
}

// The starting state that the event tests copy and alter. Its velocity of (3, 0, -4) gives a speed
// of sqrt(9 + 16) = 5, the figure every expected event line carries.
oracle::VesselSample capsule() {
  oracle::VesselSample v;
  v.name = "Nerova";
  v.alt_m = 100;
  v.vel_planet = {3, 0, -4};
  v.v_vert_m_s = -4;
  v.meshes = {"Nerova\\Capsule", "Nerova\\ShuteDoor", "Nerova\\BrakeShute"};
  v.children = {{"ShuteDoo", "NerovaDoor"}, {"ReentryS", "NerovaShield"}};
  v.thrusterLevels = {0, 0};
  v.propellant_kg = {50};
  return v;
}

TEST(RecorderEvents, NothingForTheFirstSampleOrAnUnchangedVessel) {
  const oracle::VesselSample v = capsule();
  EXPECT_EQ(oracle::eventLines(0, nullptr, v), "");
  EXPECT_EQ(oracle::eventLines(0.01, &v, v), "");
}

// Each case alters one aspect of a fresh capsule and compares the full list of lines, so a
// missing, extra or misplaced event fails. The doubled backslashes in the raw strings are JSON
// escapes for the single one in the mesh name.
TEST(RecorderEvents, EachChangeAsTheHostAnnouncesIt) {
  const std::string head = R"({"t":2.5,"vessel":"Nerova","alt":100,"speed":5,"event":)";
  struct Case {
    const char* what;
    void (*change)(oracle::VesselSample&);
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"a child released",
       [](oracle::VesselSample& v) { v.children[0].child.clear(); },
       {head + R"("detach","attachment":"ShuteDoo","child":"NerovaDoor"})"}},
      {"one chute's mesh swapped for another's in its slot",
       [](oracle::VesselSample& v) { v.meshes[2] = "Nerova\\MainShute"; },
       {head + R"("mesh_removed","mesh":"Nerova\\BrakeShute","slot":2})",
        head + R"("mesh_added","mesh":"Nerova\\MainShute","slot":2})"}},
      {"a mesh slot freed and a new one taken",
       [](oracle::VesselSample& v) {
         // The name is cleared, not erased, so the later mesh keeps slot 2 and the new one lands
         // in slot 3. Erasing would shift the slots and change which events are expected.
         v.meshes[1].clear();
         v.meshes.push_back("Nerova\\MainShute");
       },
       {head + R"("mesh_removed","mesh":"Nerova\\ShuteDoor","slot":1})",
        head + R"("mesh_added","mesh":"Nerova\\MainShute","slot":3})"}},
      {"thrusters throttled",
       [](oracle::VesselSample& v) {
         // Both levels differ from the capsule's zeros, so each thruster gets its own line, in
         // index order.
         v.thrusterLevels = {1, 0.5};
       },
       {head + R"("thruster_level","thruster":0,"level":1})",
        head + R"("thruster_level","thruster":1,"level":0.5})"}},
      {"the tank run dry",
       [](oracle::VesselSample& v) { v.propellant_kg = {0}; },
       {head + R"("propellant_empty","tank":0})"}},
      {"the ground touched",
       [](oracle::VesselSample& v) { v.groundContact = true; },
       {head + R"("touchdown","vertical_speed":-4})"}},
      {"landed", [](oracle::VesselSample& v) { v.landed = true; }, {head + R"("landed"})"}},
  };
  for (const Case& c : cases) {
    const oracle::VesselSample before = capsule();
    oracle::VesselSample now = capsule();
    c.change(now);
    EXPECT_EQ(test::linesOf(oracle::eventLines(2.5, &before, now)), c.lines) << c.what;
  }
}

// A touchdown is the step from no contact to contact between two samples. Leaving the ground
// announces nothing, and a second contact after a bounce is announced again.
TEST(RecorderEvents, EveryNewGroundContactIsATouchdownButStayingDownIsNot) {
  oracle::VesselSample air = capsule(), ground = capsule();
  ground.groundContact = true;
  EXPECT_THAT(oracle::eventLines(1, &air, ground), testing::HasSubstr("touchdown"));
  EXPECT_EQ(oracle::eventLines(1.01, &ground, ground), "");
  EXPECT_EQ(oracle::eventLines(1.02, &ground, air), "");
  EXPECT_THAT(oracle::eventLines(1.03, &air, ground), testing::HasSubstr("touchdown"));
}

// The matrix of a quaternion, rows, as a rotation's matrix maps vessel to planet axes.
oracle::Matrix3 matrixOf(double w, double x, double y, double z) {
  return {oracle::Vec3{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
          {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
          {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
}

TEST(RecorderAttitude, QuaternionOfEachBranchOfTheMatrix) {
  const double h = std::sqrt(0.5);
  struct Case {
    const char* what;
    std::array<double, 4> q;  // w >= 0
  };
  // The matrix's trace is 4w² - 1, so a half turn, with w = 0, gives -1 and w cannot serve as a
  // divisor; x, y or z must be found first. The near half turn has a trace of -0.9996, with z
  // (about 0.707) just larger than y (0.7). The last case has a trace of 0 and a negative x, which
  // checks the signs.
  const Case cases[] = {
      {"identity", {1, 0, 0, 0}},
      {"90 degrees about x", {h, h, 0, 0}},
      {"half turn about x", {0, 1, 0, 0}},
      {"half turn about y", {0, 0, 1, 0}},
      {"half turn about z", {0, 0, 0, 1}},
      {"near a half turn about y and z", {0.01, 0.1, 0.7, std::sqrt(1 - 0.0001 - 0.01 - 0.49)}},
      {"any", {0.5, -0.5, 0.5, 0.5}},
  };
  for (const Case& c : cases) {
    const auto q = oracle::quaternionOf(matrixOf(c.q[0], c.q[1], c.q[2], c.q[3]));
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(q[i], c.q[i], 1e-12) << c.what << ", part " << i;
  }
  // The same rotation from -q: the one with w >= 0.
  const auto q = oracle::quaternionOf(matrixOf(-0.5, 0.5, -0.5, -0.5));
  // Negating all four parts leaves the matrix unchanged, as each of its terms is a product of two
  // parts. The input w of -0.5 therefore comes back as 0.5, and x turns from 0.5 to -0.5 with it.
  EXPECT_NEAR(q[0], 0.5, 1e-12);
  EXPECT_NEAR(q[1], -0.5, 1e-12);
}

}  // namespace
