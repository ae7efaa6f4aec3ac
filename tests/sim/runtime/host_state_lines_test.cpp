// The host's own lines of a vessel's block: the default parser, the default writer, the
// attitude's Euler convention and what the loader applies after a module's load callback.
#include "sim/runtime/host_state_lines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "sim/flight/earth_frame.h"
#include "sim/flight/planet.h"
#include "sim/runtime/scenario_block.h"
#include "sim/runtime/vessel_status.h"
#include "sim/runtime/world_step.h"

namespace {

// Scenario lines give angles and spins in degrees, while a body's angular velocity is in radians
// per second.
constexpr double radPerDeg = std::numbers::pi / 180;
// The matrix of an attitude rebuilt from angles: a few roundings of values up to 1.
constexpr double matrixTolerance = 1e-14;
// What the writers' decimals leave of a value: half a unit in the last decimal written.
constexpr double position3Decimals_m = 5e-4;
// For example, -220.12344 is written as -220.1234, which is off by 4e-5.
constexpr double velocity4Decimals_m_s = 5e-5;
// The errors of three successive rotations add up to at most their sum, about 2.6e-5 rad, so this
// bounds the angle between the two attitudes whatever the angles are.
constexpr double angles3Decimals_rad = 3 * 5e-4 * radPerDeg;  // three angles rounded
constexpr double rate4Decimals_rad_s = 5e-5 * radPerDeg;
// Levels are fractions of a tank's full mass, so for a 40 kg tank this allows 2e-5 kg.
constexpr double level6Decimals = 5e-7;

// Results gather in the record: a whole block is read by calling this once per line with the same
// status, in the order of the file.
void parse(sim::Vessel& vessel, sim::VesselStatus& status, const std::string& line) {
  sim::parseHostStateLine(vessel, line.c_str(), &status);
}

// ---- Parsing ----

struct ParseCase {
  // Becomes the last part of the test's name, so it has to be unique in the table and made of
  // letters, digits and underscores.
  const char* label;
  std::string line;
  // A plain function pointer, so the lambdas in the table cannot capture. A failed ASSERT inside
  // one leaves that lambda, not the test body.
  void (*check)(const sim::VesselStatus&);
};

// Leaves the record's error out of the question, so that it serves both for ignored lines and for
// refused ones, whose error is checked separately.
bool nothingRead(const sim::VesselStatus& s) {
  return !s.status && !s.pos_planet && !s.vel_planet && !s.arot_deg && !s.vrot_deg_s &&
         !s.attached && s.propellantLevels.empty() && s.thrusterLevels.empty();
}

// The numbers have exact binary forms, which is why the checks can compare with == and need no
// tolerance.
const ParseCase parseCases[] = {
    {"PositionInAnyLetterCase", "rPoS 1.5 -2 3e3",
     [](const sim::VesselStatus& s) {
       // Stops before the dereference below if nothing was read. The cases that compare the
       // optional itself need no such guard, as an empty one differs from every value.
       ASSERT_TRUE(s.pos_planet);
       EXPECT_EQ(*s.pos_planet, Eigen::Vector3d(1.5, -2, 3000));
     }},
    {"Velocity", "RVEL 4 5 6",
     [](const sim::VesselStatus& s) { EXPECT_EQ(s.vel_planet, Eigen::Vector3d(4, 5, 6)); }},
    {"EulerAngles", "AROT 10 -20 30",
     [](const sim::VesselStatus& s) { EXPECT_EQ(s.arot_deg, Eigen::Vector3d(10, -20, 30)); }},
    {"AngularVelocity", "VROT 0 0.5 0",
     [](const sim::VesselStatus& s) { EXPECT_EQ(s.vrot_deg_s, Eigen::Vector3d(0, 0.5, 0)); }},
    {"Landed", "STATUS Landed Earth",
     [](const sim::VesselStatus& s) { EXPECT_EQ(s.status, sim::FlightStatus::Landed); }},
    {"Orbiting", "STATUS Orbiting Earth",
     [](const sim::VesselStatus& s) { EXPECT_EQ(s.status, sim::FlightStatus::Flying); }},
    {"Attached", "ATTACHED 0:1,Big Capsule ",
     [](const sim::VesselStatus& s) {
       ASSERT_TRUE(s.attached);
       EXPECT_EQ(s.attached->childIndex, 0);
       EXPECT_EQ(s.attached->parentIndex, 1);
       // The name runs from the comma to the end of the line: its inner blank is kept and the
       // trailing one dropped.
       EXPECT_EQ(s.attached->parentName, "Big Capsule");
     }},
    {"AttachedWithBlanksAroundItsParts", "ATTACHED 2 : 3 , Capsule",
     [](const sim::VesselStatus& s) {
       ASSERT_TRUE(s.attached);
       EXPECT_EQ(s.attached->childIndex, 2);
       EXPECT_EQ(s.attached->parentIndex, 3);
       EXPECT_EQ(s.attached->parentName, "Capsule");
     }},
    {"TankLevels", "PRPLEVEL 0:1.000000 2:0.25",
     [](const sim::VesselStatus& s) {
       // Tank 1 is not in the line and so has no entry in the map. Whatever applies the levels can
       // thus tell "not listed" from "listed as empty".
       EXPECT_EQ(s.propellantLevels, (std::map<int, double>{{0, 1.0}, {2, 0.25}}));
     }},
    {"LevelsAtTheEndsOfTheirRangeAndTheLargestIndex", "THLEVEL 1:0.5 0:0 2147483647:1",
     [](const sim::VesselStatus& s) {
       // The pairs may come in any order. The vessel under test has no thrusters at all, so
       // reading checks an index against the range of an int, not against the engines that exist.
       EXPECT_EQ(s.thrusterLevels, (std::map<int, double>{{0, 0.0}, {1, 0.5}, {2147483647, 1.0}}));
     }},
    {"UnknownLineIsIgnored", "MESHNAME capsule",
     [](const sim::VesselStatus& s) { EXPECT_TRUE(nothingRead(s)); }},
};

class HostLineParsing : public ::testing::TestWithParam<ParseCase> {};

TEST_P(HostLineParsing, ReadsIntoTheStatusRecord) {
  sim::Vessel vessel;
  sim::VesselStatus status;
  parse(vessel, status, GetParam().line);
  GetParam().check(status);
}

INSTANTIATE_TEST_SUITE_P(Lines, HostLineParsing, ::testing::ValuesIn(parseCases),
                         [](const auto& info) { return std::string(info.param.label); });

// The record arrives as an untyped pointer, so the parser has to recognise it before it writes
// anything through it.
TEST(HostLineParsing, APointerThatIsNoStatusRecordIsLeftAlone) {
  sim::Vessel vessel;
  // Zeros to begin with, so that a 1, 2 or 3 written here by mistake shows in the loop below.
  double notAStatus[8] = {};
  sim::parseHostStateLine(vessel, "RPOS 1 2 3", notAStatus);
  for (double value : notAStatus) EXPECT_EQ(value, 0);
  // Has no expectation of its own: the check is that the call returns.
  sim::parseHostStateLine(vessel, "RPOS 1 2 3", nullptr);
}

// A line the parser knows but cannot read: the record keeps the first such line and its
// reason, and reads no value from it.
struct RefusedLine {
  std::string line;
  std::string reason;
};

// GoogleTest finds this by argument-dependent lookup and shows the scenario line for a failing
// case, where it would otherwise dump the struct's bytes.
void PrintTo(const RefusedLine& refused, std::ostream* out) {
  *out << refused.line;
}

class RefusedHostLine : public ::testing::TestWithParam<RefusedLine> {};

// Refusal covers the whole line: in "PRPLEVEL 0:1 1" the first pair is good, yet the map of levels
// must stay empty.
TEST_P(RefusedHostLine, LeavesItsReasonInTheRecord) {
  sim::Vessel vessel;
  sim::VesselStatus status;
  parse(vessel, status, GetParam().line);
  ASSERT_TRUE(status.error) << GetParam().line;
  EXPECT_EQ(status.error->message, GetParam().reason);
  EXPECT_TRUE(nothingRead(status));
}

// Several inputs look readable at first: "1e" and "6383010,5" begin with a valid number, so the
// whole field has to be consumed. 4294967296 and 4294967297 would turn into the valid indices 0
// and 1 if they were cut to 32 bits before the range check.
INSTANTIATE_TEST_SUITE_P(
    Lines, RefusedHostLine,
    ::testing::Values(
        RefusedLine{"RPOS 1 2", "RPOS: want 3 numbers, found 2 fields"},
        RefusedLine{"RPOS 1 2 3 4", "RPOS: want 3 numbers, found 4 fields"},
        RefusedLine{"RVEL nan 0 0", "RVEL: 'nan' is not a number"},
        RefusedLine{"RVEL 0 inf 0", "RVEL: 'inf' is not a number"},
        RefusedLine{"RPOS - 1 2", "RPOS: '-' is not a number"},
        RefusedLine{"AROT 1e 0 0", "AROT: '1e' is not a number"},
        RefusedLine{"RPOS 0 6383010,5 0", "RPOS: '6383010,5' is not a number"},
        RefusedLine{"VROT 0 1e999 0",
                    "VROT: '1e999' is beyond the range of a floating-point number"},
        RefusedLine{"STATUS Docked", "STATUS: want 'Orbiting Earth' or 'Landed Earth'"},
        RefusedLine{"STATUS", "STATUS: want 'Orbiting Earth' or 'Landed Earth'"},
        RefusedLine{"PRPLEVEL", "PRPLEVEL: want index:level pairs, found none"},
        RefusedLine{"PRPLEVEL 0:-0.1", "PRPLEVEL level: '-0.1' is out of range (0 to 1)"},
        RefusedLine{"PRPLEVEL 0:1.5", "PRPLEVEL level: '1.5' is out of range (0 to 1)"},
        RefusedLine{"PRPLEVEL 0:1 1", "PRPLEVEL: want index:level, found '1'"},
        RefusedLine{"PRPLEVEL -1:1", "PRPLEVEL tank index: '-1' is out of range (0 to 2147483647)"},
        RefusedLine{"THLEVEL 4294967296:1",
                    "THLEVEL thruster index: '4294967296' is out of range (0 to 2147483647)"},
        RefusedLine{"THLEVEL 0:nan", "THLEVEL level: 'nan' is not a number"},
        RefusedLine{"ATTACHED Capsule",
                    "ATTACHED is not in the form 'child index:parent index,parent'"},
        RefusedLine{"ATTACHED 0:4294967297,Nerova",
                    "ATTACHED parent index: '4294967297' is out of range (0 to 2147483647)"},
        RefusedLine{"ATTACHED 0:1,", "ATTACHED names no parent vessel"},
        RefusedLine{"ATTACHED x:1,Nerova", "ATTACHED child index: 'x' is not a whole number"}));

TEST(RefusedHostLine, TheFirstRefusedLineCountsAndLaterLinesAreNotRead) {
  sim::Vessel vessel;
  // The second argument is the file's line number of the first line, so the three lines count as
  // 10, 11 and 12.
  sim::ScenarioBlockReader block({"RVEL 1 2", "RPOS nan 0 0", "AROT 1 2 3"}, 10);
  // Given the block, the record can say in its error which line was being read.
  sim::VesselStatus status(&block);
  char* line = nullptr;
  while (block.next(line)) sim::parseHostStateLine(vessel, line, &status);
  ASSERT_TRUE(status.error);
  EXPECT_EQ(status.error->lineNumber, 10);
  EXPECT_EQ(status.error->message, "RVEL: want 3 numbers, found 2 fields");
  // The AROT line is well formed, so it is missing here just because an earlier line was refused.
  EXPECT_FALSE(status.arot_deg);
}

// ---- The Euler convention ----

struct Angles {
  double a, b, g;  // degrees
};

class EulerConvention : public ::testing::TestWithParam<Angles> {};

// These five entries tie down the three angles: m13 gives b, m23 and m33 give a, m12 and m11 give
// g. For 10, 20, 30 they are about -0.342, 0.163, 0.925, 0.470 and 0.814. At b = 90 or -90 the
// cosine vanishes and m13 alone still says something.
TEST_P(EulerConvention, MatrixRowsFollowTheScenarioConvention) {
  const auto [a_deg, b_deg, g_deg] = GetParam();
  const double a = a_deg * radPerDeg, b = b_deg * radPerDeg, g = g_deg * radPerDeg;
  const Eigen::Matrix3d m = sim::attitudeFromEuler({a_deg, b_deg, g_deg}).toRotationMatrix();
  // The labels count rows and columns from 1 and Eigen from 0, so m13 is m(0, 2).
  EXPECT_NEAR(m(0, 2), -std::sin(b), matrixTolerance) << "m13";
  EXPECT_NEAR(m(1, 2), std::sin(a) * std::cos(b), matrixTolerance) << "m23";
  EXPECT_NEAR(m(2, 2), std::cos(a) * std::cos(b), matrixTolerance) << "m33";
  EXPECT_NEAR(m(0, 1), std::cos(b) * std::sin(g), matrixTolerance) << "m12";
  EXPECT_NEAR(m(0, 0), std::cos(b) * std::cos(g), matrixTolerance) << "m11";
}

// Compares attitudes and not angles, because with b at 90 or -90 many pairs of a and g describe
// the same attitude, and the angles that come back may differ from those put in.
TEST_P(EulerConvention, AnglesOfTheAttitudeGiveTheSameAttitude) {
  const auto [a, b, g] = GetParam();
  const Eigen::Quaterniond att = sim::attitudeFromEuler({a, b, g});
  const Eigen::Quaterniond back = sim::attitudeFromEuler(sim::eulerFromAttitude(att));
  EXPECT_LT(att.angularDistance(back), matrixTolerance);
}

// Besides the identity and a plain case, two cases have a beyond 90 degrees in size, where the
// cosine of a is negative and an arcsine alone would give the wrong angle. The last two sit at
// both poles of b.
INSTANTIATE_TEST_SUITE_P(Attitudes, EulerConvention,
                         ::testing::Values(Angles{0, 0, 0}, Angles{10, 20, 30},
                                           Angles{-170, 45, 100}, Angles{120, -80, -60},
                                           Angles{30, 90, 40}, Angles{-15, -90, 5}));

// ---- Writing ----

// A vessel record with a flight state, two tanks and three engines, as a module would
// have declared them.
struct VesselWithObjects {
  // The tanks and thrusters keep pointers to this member, so an instance must stay where it was
  // built and not be moved.
  sim::Vessel vessel;

  explicit VesselWithObjects(const std::string& name) {
    vessel.name = name;
    // Both tanks start full. A test that wants no PRPLEVEL line has to empty them first.
    for (double max_kg : {10.0, 40.0}) {
      auto tank = std::make_unique<sim::Propellant>();
      tank->owner = &vessel;
      tank->maxMass_kg = max_kg;
      tank->mass_kg = max_kg;
      vessel.tanks.push_back(std::move(tank));
    }
    // Thrusters start at level 0, which the writer leaves out.
    for (int i = 0; i < 3; ++i) {
      auto thruster = std::make_unique<sim::Thruster>();
      thruster->owner = &vessel;
      vessel.thrusters.push_back(std::move(thruster));
    }
  }
};

// Uses a writer of its own, so the text holds this vessel's lines and nothing else.
std::string written(const sim::Vessel& vessel) {
  sim::ScenarioBlockWriter writer;
  sim::writeHostStateLines(vessel, &writer);
  return writer.text();
}

TEST(HostLineWriting, LinesInOrderWithTheirDecimals) {
  VesselWithObjects v("Capsule");
  v.vessel.body.pos_planet = {6371010, -2.5, 0.125};
  v.vessel.body.vel_planet = {0, -220.12344, 1};
  v.vessel.body.att = sim::attitudeFromEuler({10, 20, 30});
  // Set in radians per second from whole degrees, so that VROT must come out as 1, 0 and -2.
  v.vessel.body.angvel_vessel = Eigen::Vector3d(1, 0, -2) * radPerDeg;
  // An empty tank gets no entry, and the other is written as the fraction 20 / 40 = 0.5. In the
  // same way thruster 0, left at level 0, is missing from THLEVEL.
  v.vessel.tanks[0]->mass_kg = 0;
  v.vessel.tanks[1]->mass_kg = 20;
  v.vessel.thrusters[1]->level = 0.5;
  v.vessel.thrusters[2]->level = 1;
  EXPECT_EQ(written(v.vessel),
            "  STATUS Orbiting Earth\n"
            "  RPOS 6371010.000 -2.500 0.125\n"
            "  RVEL 0.0000 -220.1234 1.0000\n"
            "  AROT 10.000 20.000 30.000\n"
            "  VROT 1.0000 0.0000 -2.0000\n"
            "  PRPLEVEL 1:0.500000\n"
            "  THLEVEL 1:0.500000 2:1.000000\n");
}

// A Landed vessel: its place on the surface and its attitude against the planet-fixed frame,
// instead of the inertial lines. Here it stands at longitude 30, latitude 45, 0.8 m up, its
// +y along the vertical and its nose (+z) toward the north-east, on the turning Earth.
TEST(HostLineWriting, ALandedVesselWritesItsSurfaceLines) {
  VesselWithObjects v("Capsule");
  for (auto& tank : v.vessel.tanks) tank->mass_kg = 0;
  const double lng = 30 * radPerDeg, lat = 45 * radPerDeg;
  // In the planet-fixed frame +y is the pole, and longitude turns from +x toward +z.
  const Eigen::Vector3d up(std::cos(lat) * std::cos(lng), std::sin(lat),
                           std::cos(lat) * std::sin(lng));
  const Eigen::Vector3d east(-std::sin(lng), 0, std::cos(lng));
  // The cross product may point to either pole, so its sign is chosen to make y positive. Here its
  // y is -cos 45 = -0.707, so it is turned round.
  const Eigen::Vector3d north =
      up.cross(east).normalized() * (up.cross(east).dot(Eigen::Vector3d::UnitY()) > 0 ? 1 : -1);
  // Halfway between north and east, which makes the expected HEADING 45.
  const Eigen::Vector3d nose = (north + east).normalized();
  Eigen::Matrix3d axes;
  axes << nose.cross(up), up, nose;  // the columns: vessel x, y, z in the planet-fixed frame
  // Nose cross up gives a left-handed set of axes, with determinant -1. A quaternion can be made
  // from a proper rotation only, so the x column is turned round.
  if (axes.determinant() < 0) axes.col(0) *= -1;
  v.vessel.status = sim::FlightStatus::Landed;
  v.vessel.landed.pos_fixed = up * (sim::flight::earthRadius_m + 0.8);
  v.vessel.landed.att_fixed = Eigen::Quaterniond(axes);
  v.vessel.landed.alt_m = 0.8;
  // The expected angles come from the same conversion that the EulerConvention tests check; what
  // counts here is that AROT describes the planet-fixed attitude and not the body's.
  const Eigen::Vector3d arot = sim::eulerFromAttitude(v.vessel.landed.att_fixed);
  char rot[96];
  std::snprintf(rot, sizeof rot, "  AROT %.3f %.3f %.3f\n", arot.x(), arot.y(), arot.z());
  EXPECT_EQ(written(v.vessel), std::string("  STATUS Landed Earth\n"
                                           "  POS 30.0000000 45.0000000\n"
                                           "  HEADING 45.00\n"
                                           "  ALT 0.800\n") +
                                   rot);
}

TEST(HostLineWriting, QuietVesselWritesNoRatesLevelsOrAttachment) {
  VesselWithObjects v("Idle");
  // Left full, the tanks would add a PRPLEVEL line. Position, velocity and attitude are written
  // even when they are zero.
  for (auto& tank : v.vessel.tanks) tank->mass_kg = 0;
  EXPECT_EQ(written(v.vessel),
            "  STATUS Orbiting Earth\n"
            "  RPOS 0.000 0.000 0.000\n"
            "  RVEL 0.0000 0.0000 0.0000\n"
            "  AROT 0.000 0.000 0.000\n");
}

// ---- Round trip and applying ----

std::vector<std::string> linesOf(const std::string& text) {
  // The writer indents its lines, so they go through the scenario file's own line cleaning before
  // they reach the parser.
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(sim::cleanScenarioLine(line));
  return lines;
}

// The values carry more digits than are written, so rounding really takes place: tank 1, at
// 13.3333333 of 40 kg, is saved as 0.333333.
TEST(HostLineRoundTrip, WrittenStateReadsBackWithinTheWritersDecimals) {
  VesselWithObjects original("Capsule");
  sim::flight::BodyState& body = original.vessel.body;
  body.pos_planet = {6383100.123456, -1234.5678, 42.4242};
  body.vel_planet = {12.345678, -219.87654, 0.5};
  body.att = sim::attitudeFromEuler({-33.3333, 12.3456, 170.1});
  body.angvel_vessel = {0.01, -0.2, 0.003};
  original.vessel.tanks[1]->mass_kg = 13.3333333;
  original.vessel.thrusters[0]->level = 0.123456789;

  // Needs the same tank sizes as the original, because the file holds fractions and not masses.
  VesselWithObjects copy("Capsule");
  copy.vessel.thrusters[2]->level = 0.7;  // not listed: back to 0
  sim::VesselStatus status;
  for (const std::string& line : linesOf(written(original.vessel)))
    parse(copy.vessel, status, line);
  std::vector<std::string> warnings;
  // Nothing has reached the vessel until now: all lines are gathered first, then applied together.
  sim::applyVesselStatus(copy.vessel, status, warnings);

  const sim::flight::BodyState& back = copy.vessel.body;
  EXPECT_LT((back.pos_planet - body.pos_planet).cwiseAbs().maxCoeff(), position3Decimals_m);
  EXPECT_LT((back.vel_planet - body.vel_planet).cwiseAbs().maxCoeff(), velocity4Decimals_m_s);
  EXPECT_LT(back.att.angularDistance(body.att), angles3Decimals_rad);
  EXPECT_LT((back.angvel_vessel - body.angvel_vessel).cwiseAbs().maxCoeff(), rate4Decimals_rad_s);
  for (std::size_t i = 0; i < 2; ++i)
    EXPECT_NEAR(copy.vessel.tanks[i]->mass_kg / copy.vessel.tanks[i]->maxMass_kg,
                original.vessel.tanks[i]->mass_kg / original.vessel.tanks[i]->maxMass_kg,
                level6Decimals)
        << "tank " << i;
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_NEAR(copy.vessel.thrusters[i]->level, original.vessel.thrusters[i]->level,
                level6Decimals)
        << "thruster " << i;
  // Both tanks hold fuel and are therefore listed, so none is reported as starting empty.
  EXPECT_TRUE(warnings.empty());
}

// Landed lines read back: the same place, height and attitude against the planet-fixed frame,
// whatever the date of the file (Earth has turned in between).
TEST(HostLineRoundTrip, LandedLinesReadBackOnTheTurningGround) {
  VesselWithObjects original("Capsule");
  for (auto& tank : original.vessel.tanks) tank->mass_kg = 0;
  original.vessel.body.pos_planet = {3e6, 4e6, 3.71101e6};
  // The coordinates above give the direction only; this scales them to 0.2 m below the surface
  // radius, so that a negative height has to survive the trip.
  original.vessel.body.pos_planet *=
      (sim::flight::earthRadius_m - 0.2) / original.vessel.body.pos_planet.norm();  // pressed in
  original.vessel.body.att = sim::attitudeFromEuler({12, -34, 56});
  const auto earthThen = sim::flight::earthFrameAt(51544.5);
  // Fills the landed place, height and attitude from the body's state, so position and attitude
  // have to be set before this call.
  sim::freezeLanded(original.vessel, earthThen);

  VesselWithObjects copy("Capsule");
  sim::VesselStatus status;
  for (const std::string& line : linesOf(written(original.vessel)))
    parse(copy.vessel, status, line);
  std::vector<std::string> warnings;
  // More than 55 days later and at another time of day, so a place kept in the planet frame would
  // no longer match the ground.
  const auto earthLater = sim::flight::earthFrameAt(51600.25);
  sim::applyVesselStatus(copy.vessel, status, warnings, earthLater);

  EXPECT_EQ(copy.vessel.status, sim::FlightStatus::Landed);
  // POS's 7 decimals of a degree leave 6 mm; ALT's 3 decimals 0.5 mm.
  EXPECT_LT((copy.vessel.landed.pos_fixed - original.vessel.landed.pos_fixed).norm(), 0.01);
  EXPECT_NEAR(copy.vessel.landed.alt_m, -0.2, position3Decimals_m);
  EXPECT_LT(copy.vessel.landed.att_fixed.angularDistance(original.vessel.landed.att_fixed),
            angles3Decimals_rad);
  // In the planet frame it stands where the ground has carried it, moving with it.
  EXPECT_LT(
      (copy.vessel.body.pos_planet - earthLater.toPlanet(original.vessel.landed.pos_fixed)).norm(),
      0.01);
  // The expected velocity is taken at the copy's own position, so the rounding of POS and ALT
  // plays no part and the tolerance can be tight.
  EXPECT_LT((copy.vessel.body.vel_planet -
             sim::flight::surfaceVelocity_planet(earthLater, copy.vessel.body.pos_planet))
                .norm(),
            1e-9);
}

// STATUS Landed drops an AROT read before it; without AROT the vessel is stood upright on its
// touchdown points, pressed in by its weight, its nose toward HEADING; a Landed block with the
// inertial lines only is frozen where they put it.
TEST(ApplyingTheStatus, LandedBlocksWithoutAttitudeOrSurfaceLines) {
  VesselWithObjects upright("Lander");
  for (auto& tank : upright.vessel.tanks) tank->mass_kg = 0;
  // With the tanks empty this is the whole mass that presses on the ground.
  upright.vessel.caps.emptyMass_kg = 1000;
  sim::TouchdownPoints td;
  // All three points lie 1 m below the vessel's origin, so without any give it would stand at a
  // height of 1 m.
  td.points = {VECTOR3{0, -1, 2}, VECTOR3{-1, -1, -1}, VECTOR3{1, -1, -1}};
  td.stiffness_N_per_m = 1e5;
  upright.vessel.touchdown = td;
  sim::VesselStatus status;
  // The order matters: AROT comes before STATUS Landed and is dropped. No ALT is given, so the
  // height has to come from the touchdown points.
  for (const char* line : {"AROT 10 20 30", "STATUS Landed Earth", "POS 0 0", "HEADING 90"})
    parse(upright.vessel, status, line);
  std::vector<std::string> warnings;
  sim::applyVesselStatus(upright.vessel, status, warnings, sim::flight::EarthFrame{});
  const double g = sim::flight::earthGM_m3_s2 / std::pow(sim::flight::earthRadius_m, 2);
  // Three points of 1e5 N/m share the weight as one spring of 3e5 N/m. With g at about 9.82 the
  // vessel sinks 9820 / 3e5 = 0.033 m and stands at about 0.967 m.
  EXPECT_NEAR(upright.vessel.landed.alt_m, 1 - 1000 * g / 3e5, 1e-9);
  const Eigen::Quaterniond& att = upright.vessel.landed.att_fixed;
  // At longitude 0 on the equator up is +x and east +z of the planet-fixed frame.
  EXPECT_NEAR((att * Eigen::Vector3d::UnitY()).x(), 1, 1e-12);
  // HEADING 90 is east, so the nose, vessel +z, lies along +z of the planet-fixed frame.
  EXPECT_NEAR((att * Eigen::Vector3d::UnitZ()).z(), 1, 1e-12);

  VesselWithObjects inertial("Lander");
  for (auto& tank : inertial.vessel.tanks) tank->mass_kg = 0;
  sim::VesselStatus old;
  // Neither POS, HEADING nor ALT is here, so the place comes from RPOS, 1 m above the surface
  // radius.
  for (const char* line : {"STATUS Landed Earth", "RPOS 6371011 0 0", "RVEL 0 0 0"})
    parse(inertial.vessel, old, line);
  sim::applyVesselStatus(inertial.vessel, old, warnings, sim::flight::EarthFrame{});
  EXPECT_EQ(inertial.vessel.status, sim::FlightStatus::Landed);
  EXPECT_NEAR(inertial.vessel.landed.alt_m, 1, 1e-9);
}

TEST(ApplyingTheStatus, UnlistedTanksStartEmptyWithAWarningNamingVesselAndTank) {
  VesselWithObjects v("Lander");
  sim::VesselStatus status;
  parse(v.vessel, status, "PRPLEVEL 0:0.5");
  std::vector<std::string> warnings;
  sim::applyVesselStatus(v.vessel, status, warnings);
  // Half of the 10 kg tank. The level is applied to the tank's full mass, not to what it held
  // before.
  EXPECT_EQ(v.vessel.tanks[0]->mass_kg, 5);
  // This tank was built full with 40 kg, so the 0 shows that it was emptied and not just left
  // alone.
  EXPECT_EQ(v.vessel.tanks[1]->mass_kg, 0);
  // Has to hold before the first warning is looked at below.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("'Lander'"), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[0].find("tank 1"), std::string::npos) << warnings[0];
}

TEST(ApplyingTheStatus, WhatTheBlockDoesNotSayKeepsItsValue) {
  VesselWithObjects v("Lander");
  v.vessel.body.pos_planet = {1, 2, 3};
  v.vessel.body.angvel_vessel = {0.1, 0, 0};
  sim::VesselStatus status;
  // Lists both tanks and nothing else, so position, spin and status are all left unsaid.
  parse(v.vessel, status, "PRPLEVEL 0:1 1:1");
  std::vector<std::string> warnings;
  sim::applyVesselStatus(v.vessel, status, warnings);
  // Exact equality is right here, because a value the block does not mention must not be converted
  // or recomputed on the way.
  EXPECT_EQ(v.vessel.body.pos_planet, Eigen::Vector3d(1, 2, 3));
  EXPECT_EQ(v.vessel.body.angvel_vessel, Eigen::Vector3d(0.1, 0, 0));
  EXPECT_EQ(v.vessel.status, sim::FlightStatus::Flying);
}

}  // namespace
