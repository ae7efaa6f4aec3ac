/*
 * Reads and writes the host's own lines of a vessel's scenario block: status, place, motion,
 * attitude, attachment, and tank and thruster levels. Reading goes line by line into a
 * VesselStatus, which gathers the values and the first error; nothing is applied to the vessel
 * here. Writing takes the values from the vessel and leaves out lines that would say nothing, such
 * as levels when all are zero. The two Euler conversions at the end define what AROT means, so
 * each must stay the inverse of the other.
 */
#include "sim/runtime/host_state_lines.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "sim/flight/earth_frame.h"
#include "sim/flight/surface_pose.h"
#include "sim/runtime/host_error.h"
#include "sim/runtime/line_fields.h"
#include "sim/runtime/scenario_block.h"
#include "sim/runtime/vessel_status.h"

namespace sim {
namespace {

constexpr double radPerDeg = std::numbers::pi / 180;
constexpr double degPerRad = 180 / std::numbers::pi;
// Below this cos b the AROT angles a and g turn about the same axis; a is then taken as 0.
constexpr double gimbalLockCosine = 1e-12;

constexpr int positionDecimals = 3;
constexpr int velocityDecimals = 4;
constexpr int angleDecimals = 3;
constexpr int angularVelocityDecimals = 4;
constexpr int levelDecimals = 6;
// On the Earth's surface 1e-7 degrees of latitude is about 1 cm, so a landed vessel keeps its
// place closely.
constexpr int surfaceAngleDecimals = 7;
constexpr int headingDecimals = 2;

// The rest of the line after `keyword` when the line begins with it, letter case ignored.
const char* afterKeyword(const char* line, std::string_view keyword) {
  for (std::size_t i = 0; i < keyword.size(); ++i) {
    if (line[i] == '\0') return nullptr;
    // Only the line's letter is raised, so keywords must be passed in upper case. This is a prefix
    // test that does not ask for a blank after the keyword; it suffices for readHostLine because
    // none of its keywords begins with another.
    if (std::toupper(static_cast<unsigned char>(line[i])) != keyword[i]) return nullptr;
  }
  return line + keyword.size();
}

// The words after a keyword, with the keyword named in messages.
struct KeyFields {
  std::string_view key;
  std::vector<std::string_view> fields;
};

Eigen::Vector3d readVector(const KeyFields& line) {
  if (line.fields.size() != 3)
    throw HostError(std::string(line.key) + ": want 3 numbers, found " +
                    std::to_string(line.fields.size()) + " fields");
  Eigen::Vector3d v;
  for (int i = 0; i < 3; ++i) v[i] = readNumber(line.fields[i], line.key);
  return v;
}

double readSingle(const KeyFields& line) {
  if (line.fields.size() != 1)
    throw HostError(std::string(line.key) + ": want 1 number, found " +
                    std::to_string(line.fields.size()) + " fields");
  return readNumber(line.fields[0], line.key);
}

FlightStatus readStatus(const KeyFields& line) {
  if (!line.fields.empty()) {
    // The copy supplies the terminating zero that afterKeyword stops at and a view does not
    // promise. Only the first word decides.
    const std::string word(line.fields.front());
    if (afterKeyword(word.c_str(), "LANDED") != nullptr) return FlightStatus::Landed;
    if (afterKeyword(word.c_str(), "ORBITING") != nullptr) return FlightStatus::Flying;
  }
  throw HostError("STATUS: want 'Orbiting Earth' or 'Landed Earth'");
}

int readIndex(std::string_view field, std::string_view what) {
  return static_cast<int>(readInteger(field, what, 0, maxStateIndex));
}

// "i:value i:value ...", at least one pair; each value within [0, 1]. Nothing is kept from a
// line that does not read whole.
void readLevels(const KeyFields& line, std::string_view indexName, std::map<int, double>& levels) {
  if (line.fields.empty())
    throw HostError(std::string(line.key) + ": want index:level pairs, found none");
  const std::string what(line.key);
  std::map<int, double> read;
  for (std::string_view pair : line.fields) {
    const auto colon = pair.find(':');
    if (colon == std::string_view::npos)
      throw HostError(what + ": want index:level, found " + quotedToken(pair));
    const int index = readIndex(pair.substr(0, colon), what + " " + std::string(indexName));
    // An index given twice in one line keeps its last value.
    read[index] = readNumber(pair.substr(colon + 1), what + " level", 0, 1);
  }
  // merge moves over only the indices that the line did not name. With earlier levels 0:0.5 and
  // 1:1, the line "0:0.2" gives 0:0.2 and 1:1. What stays behind in `levels` is replaced by the
  // assignment.
  read.merge(levels);  // the line's values win over earlier lines'
  levels = std::move(read);
}

std::string_view trimmedView(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// "c:p,name", with blanks allowed around each part.
AttachedLine readAttached(std::string_view text, int lineNumber) {
  const auto comma = text.find(',');
  // The colon is looked for only ahead of the first comma, so the parent's name may itself hold
  // colons and commas: "0:1,Alpha:2" gives child index 0, parent index 1 and the name "Alpha:2".
  const auto colon = text.substr(0, comma).find(':');
  if (comma == std::string_view::npos || colon == std::string_view::npos)
    throw HostError("ATTACHED is not in the form 'child index:parent index,parent'");
  AttachedLine attached;
  attached.childIndex = readIndex(trimmedView(text.substr(0, colon)), "ATTACHED child index");
  attached.parentIndex =
      readIndex(trimmedView(text.substr(colon + 1, comma - colon - 1)), "ATTACHED parent index");
  attached.parentName = std::string(trimmedView(text.substr(comma + 1)));
  attached.lineNumber = lineNumber;
  if (attached.parentName.empty()) throw HostError("ATTACHED names no parent vessel");
  return attached;
}

// Reads one line into the record; throws HostError, without file or line, on a line it knows
// but cannot read.
void readHostLine(VesselStatus& record, const char* line) {
  // Each branch stores its value only after it has been read whole, so a line that throws leaves
  // the earlier value in place. A line that matches no keyword is passed over without an error.
  auto fields = [](std::string_view key, const char* rest) {
    return KeyFields{key, splitFields(rest)};
  };
  if (const char* rest = afterKeyword(line, "STATUS")) {
    record.status = readStatus(fields("STATUS", rest));
    // AROT and HEADING read before this line are dropped, since a landed vessel's AROT is measured
    // against the planet-fixed frame instead.
    if (*record.status == FlightStatus::Landed) {  // these must follow it
      record.arot_deg.reset();
      record.heading_deg.reset();
    }
  } else if (const char* rest = afterKeyword(line, "POS")) {
    const KeyFields pos = fields("POS", rest);
    if (pos.fields.size() != 2)
      throw HostError("POS: want longitude and latitude, found " +
                      std::to_string(pos.fields.size()) + " fields");
    record.lngLat_deg = Eigen::Vector2d(readNumber(pos.fields[0], "POS longitude", -360, 360),
                                        readNumber(pos.fields[1], "POS latitude", -90, 90));
  } else if (const char* rest = afterKeyword(line, "HEADING")) {
    record.heading_deg = readSingle(fields("HEADING", rest));
  } else if (const char* rest = afterKeyword(line, "ALT")) {
    record.alt_m = readSingle(fields("ALT", rest));
  } else if (const char* rest = afterKeyword(line, "RPOS")) {
    record.pos_planet = readVector(fields("RPOS", rest));
  } else if (const char* rest = afterKeyword(line, "RVEL")) {
    record.vel_planet = readVector(fields("RVEL", rest));
  } else if (const char* rest = afterKeyword(line, "AROT")) {
    record.arot_deg = readVector(fields("AROT", rest));
  } else if (const char* rest = afterKeyword(line, "VROT")) {
    record.vrot_deg_s = readVector(fields("VROT", rest));
    // On a landed vessel the first VROT number also serves as the altitude: "VROT 2.5 0 0" sets
    // alt_m to 2.5. This works only when STATUS came earlier, and between VROT and ALT the later
    // line wins.
    if (record.status == FlightStatus::Landed) record.alt_m = record.vrot_deg_s->x();
  } else if (const char* rest = afterKeyword(line, "ATTACHED")) {
    // Gets the raw rest of the line, not split fields, because the parent's name may contain
    // blanks.
    record.attached = readAttached(rest, record.currentLine());
  } else if (const char* rest = afterKeyword(line, "PRPLEVEL")) {
    readLevels(fields("PRPLEVEL", rest), "tank index", record.propellantLevels);
  } else if (const char* rest = afterKeyword(line, "THLEVEL")) {
    readLevels(fields("THLEVEL", rest), "thruster index", record.thrusterLevels);
  }
}

// Fixed point; a value that rounds to zero is written without a sign.
std::string fixed(double value, int decimals) {
  // The largest double has 309 digits before the point; with sign, point and seven decimals that
  // makes 318 characters, so the buffer holds any value written here.
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  std::string text = buffer;
  // For example -0.0004 at three decimals prints as "-0.000" and becomes "0.000", while "-0.010"
  // keeps its sign because of the 1.
  if (text.front() == '-' && text.find_first_not_of("0.", 1) == std::string::npos) text.erase(0, 1);
  return text;
}

std::string fixed(const Eigen::Vector3d& v, int decimals) {
  return fixed(v.x(), decimals) + " " + fixed(v.y(), decimals) + " " + fixed(v.z(), decimals);
}

// The index of `att` among its owner's attachments of the same direction (to parent or not).
int attachmentIndex(const Attachment& att) {
  // Child points and to-parent points are numbered separately. In a list of one to-parent point
  // followed by two child points, the last has index 1, not 2.
  int index = 0;
  for (const auto& other : att.owner->attachments) {
    if (other.get() == &att) return index;
    if (other->toParent == att.toParent) ++index;
  }
  return -1;
}

std::string attachedValue(const Attachment& link) {
  // The link must be hanging on a point, as mate is followed unchecked. The child's index comes
  // first, in the order that readAttached expects.
  const Attachment& point = *link.mate;
  return std::to_string(attachmentIndex(link)) + ":" + std::to_string(attachmentIndex(point)) +
         "," + point.owner->name;
}

std::string propellantValue(const Vessel& vessel) {
  std::string text;
  for (std::size_t i = 0; i < vessel.tanks.size(); ++i) {
    const Propellant& tank = *vessel.tanks[i];
    // Skipping a tank without capacity also avoids a division by zero. The index is the tank's
    // place in the whole list, so gaps show: tanks at 50 of 200 kg, empty and full give
    // "0:0.250000 2:1.000000".
    if (tank.mass_kg <= 0 || tank.maxMass_kg <= 0) continue;
    if (!text.empty()) text += " ";
    text += std::to_string(i) + ":" + fixed(tank.mass_kg / tank.maxMass_kg, levelDecimals);
  }
  return text;
}

std::string thrusterValue(const Vessel& vessel) {
  std::string text;
  for (std::size_t i = 0; i < vessel.thrusters.size(); ++i) {
    // Left out only at exactly zero; the other thrusters keep their index in the full list.
    if (vessel.thrusters[i]->level == 0) continue;
    if (!text.empty()) text += " ";
    text += std::to_string(i) + ":" + fixed(vessel.thrusters[i]->level, levelDecimals);
  }
  return text;
}

// A Landed vessel's place on the turning surface: POS, HEADING, ALT and its attitude against
// the planet-fixed frame.
void writeLandedLines(const Vessel& vessel, ScenarioBlockWriter& writer) {
  const Vessel::LandedPose& landed = vessel.landed;
  const flight::SurfaceCoordinates where = flight::surfaceCoordinatesOf(landed.pos_fixed);
  writer.write("STATUS", "Landed Earth");
  writer.write("POS", fixed(where.lng_rad * degPerRad, surfaceAngleDecimals) + " " +
                          fixed(where.lat_rad * degPerRad, surfaceAngleDecimals));
  writer.write("HEADING",
               fixed(flight::headingOf_deg(landed.pos_fixed, landed.att_fixed), headingDecimals));
  writer.write("ALT", fixed(landed.alt_m, positionDecimals));
  writer.write("AROT", fixed(eulerFromAttitude(landed.att_fixed), angleDecimals));
}

}  // namespace

void parseHostStateLine(Vessel&, const char* line, void* status) {
  VesselStatus* record = VesselStatus::fromOpaque(status);
  // Once a line has failed, the vessel's later lines are ignored, so the error kept is the first
  // one.
  if (record == nullptr || line == nullptr || record->error) return;
  try {
    readHostLine(*record, line);
  } catch (const HostError& error) {
    // The error is stored instead of thrown on, together with the line number that readHostLine's
    // exceptions lack.
    record->error = VesselStatus::LineError{record->currentLine(), error.what()};
  }
}

void writeHostStateLines(const Vessel& vessel, FILEHANDLE scn) {
  // A handle that is null or not a scenario block writer gives a null pointer here, and nothing is
  // written.
  auto* writer = dynamic_cast<ScenarioBlockWriter*>(scn);
  if (writer == nullptr) return;
  // A landed vessel that hangs on a parent takes the other branch: it is written with its body
  // state, and ATTACHED names the carrier.
  if (vessel.status == FlightStatus::Landed && vessel.parentLink() == nullptr) {
    writeLandedLines(vessel, *writer);
  } else {
    const flight::BodyState& body = vessel.body;
    writer->write("STATUS", "Orbiting Earth");
    writer->write("RPOS", fixed(body.pos_planet, positionDecimals));
    writer->write("RVEL", fixed(body.vel_planet, velocityDecimals));
    writer->write("AROT", fixed(eulerFromAttitude(body.att), angleDecimals));
    // The test is exact: one component that is not zero is enough for the line to appear.
    if (!body.angvel_vessel.isZero(0))
      writer->write(
          "VROT", fixed(Eigen::Vector3d(body.angvel_vessel * degPerRad), angularVelocityDecimals));
  }
  if (const Attachment* link = vessel.parentLink()) writer->write("ATTACHED", attachedValue(*link));
  if (auto levels = propellantValue(vessel); !levels.empty()) writer->write("PRPLEVEL", levels);
  if (auto levels = thrusterValue(vessel); !levels.empty()) writer->write("THLEVEL", levels);
}

Eigen::Quaterniond attitudeFromEuler(const Eigen::Vector3d& arot_deg) {
  const double a = arot_deg.x() * radPerDeg;
  const double b = arot_deg.y() * radPerDeg;
  const double g = arot_deg.z() * radPerDeg;
  Eigen::Matrix3d rx, ry, rz;
  rx << 1, 0, 0, 0, std::cos(a), std::sin(a), 0, -std::sin(a), std::cos(a);
  ry << std::cos(b), 0, -std::sin(b), 0, 1, 0, std::sin(b), 0, std::cos(b);
  rz << std::cos(g), std::sin(g), 0, -std::sin(g), std::cos(g), 0, 0, 0, 1;
  // The first row of the product is (cos b cos g, cos b sin g, -sin b), and its last column
  // continues with sin a cos b and cos a cos b. eulerFromAttitude reads the angles back from these
  // entries, so changing the order or a sign here breaks it.
  return Eigen::Quaterniond(rx * ry * rz).normalized();
}

Eigen::Vector3d eulerFromAttitude(const Eigen::Quaterniond& att) {
  const Eigen::Matrix3d m = att.normalized().toRotationMatrix();
  // Never negative, so b comes back within -90 to 90 degrees. An attitude built with b = 120
  // returns b = 60, with a and g turned by 180 degrees: other numbers, the same attitude.
  const double cosB = std::hypot(m(0, 0), m(0, 1));
  const double b = std::atan2(-m(0, 2), cosB);
  // Here the entries that normally give a and g are nearly zero, so the middle row is used. At b =
  // 90 it holds only g - a: angles 30, 90, 50 come back as 0, 90, 20, which is the same attitude.
  if (cosB < gimbalLockCosine)
    return Eigen::Vector3d(0, b, std::atan2(-m(1, 0), m(1, 1))) * degPerRad;
  return Eigen::Vector3d(std::atan2(m(1, 2), m(2, 2)), b, std::atan2(m(0, 1), m(0, 0))) * degPerRad;
}

}  // namespace sim
