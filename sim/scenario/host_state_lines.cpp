/*
 * Turns a vessel's state into the host's scenario lines and reads such lines back.
 * parseHostStateLine picks a scanner by the leading keyword and stores the result in a
 * VesselStatus, not in the vessel; writeHostStateLines goes straight from the vessel to the block
 * writer. attitudeFromEuler and eulerFromAttitude convert between the attitude quaternion and the
 * AROT angles in degrees. A vector or status that does not scan leaves the record as it was.
 */
#include "sim/scenario/host_state_lines.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>
#include <string_view>

#include "sim/scenario/scenario_block.h"
#include "sim/scenario/vessel_status.h"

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

// The rest of the line after `keyword` when the line begins with it, letter case ignored.
const char* afterKeyword(const char* line, std::string_view keyword) {
  // Only the line is folded to capitals, so `keyword` must be given in capitals. The match is on
  // the prefix alone: "rpos 1 2 3" with RPOS returns " 1 2 3", and the scanners skip the leading
  // space.
  for (std::size_t i = 0; i < keyword.size(); ++i) {
    if (line[i] == '\0') return nullptr;
    if (std::toupper(static_cast<unsigned char>(line[i])) != keyword[i]) return nullptr;
  }
  return line + keyword.size();
}

std::optional<Eigen::Vector3d> scanVector(const char* text) {
  Eigen::Vector3d v;
  if (std::sscanf(text, "%lf %lf %lf", &v.x(), &v.y(), &v.z()) != 3) return std::nullopt;
  // sscanf also reads "nan" and "inf" as numbers, so they are turned away here.
  if (!v.allFinite()) return std::nullopt;
  return v;
}

std::optional<FlightStatus> scanStatus(const char* text) {
  // Room for the 15 characters that the format allows and the terminator. Just the first word
  // counts: "Landed Earth" gives Landed.
  char word[16] = {};
  if (std::sscanf(text, "%15s", word) != 1) return std::nullopt;
  if (afterKeyword(word, "LANDED") != nullptr) return FlightStatus::Landed;
  if (afterKeyword(word, "ORBITING") != nullptr) return FlightStatus::Flying;
  return std::nullopt;
}

// "i:value i:value ...": every pair that scans, up to the first that does not.
void scanLevels(const char* text, std::map<int, double>& levels) {
  int index = 0;
  double level = 0;
  int used = 0;
  // %n is not counted in the return value, hence 2. For "0:0.5 1:0.25" the first pass stores 0.5
  // under index 0 and sets used to 5, and the second starts at " 1:0.25". A repeated index keeps
  // its last value.
  while (std::sscanf(text, " %d:%lf%n", &index, &level, &used) == 2) {
    // A pair with a negative index or a level that is not finite is dropped, but scanning goes on
    // after it.
    if (index >= 0 && std::isfinite(level)) levels[index] = level;
    text += used;
  }
}

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

// "c:p,name". A line that does not scan is kept, not well formed, for the loader to refuse.
AttachedLine scanAttached(const char* text, int lineNumber) {
  AttachedLine attached{-1, -1, {}, lineNumber, false};
  int childIndex = 0;
  int parentIndex = 0;
  int used = 0;
  // `used` is set only once the comma has matched, so it tells "0:2" from "0:2,Base". The latter
  // sets it to 4, and the name is what follows.
  if (std::sscanf(text, " %d:%d ,%n", &childIndex, &parentIndex, &used) == 2 && used > 0) {
    attached.childIndex = childIndex;
    attached.parentIndex = parentIndex;
    attached.parentName = trimmed(text + used);
    attached.wellFormed = true;
  }
  return attached;
}

// Fixed point; a value that rounds to zero is written without a sign.
std::string fixed(double value, int decimals) {
  // The largest double has 309 digits before the point, so sign, point and the few decimals used
  // here still fit.
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  std::string text = buffer;
  // With 3 decimals -0.0004 prints as "-0.000" and becomes "0.000"; "-0.050" keeps its sign
  // because of the 5.
  if (text.front() == '-' && text.find_first_not_of("0.", 1) == std::string::npos) text.erase(0, 1);
  return text;
}

std::string fixed(const Eigen::Vector3d& v, int decimals) {
  return fixed(v.x(), decimals) + " " + fixed(v.y(), decimals) + " " + fixed(v.z(), decimals);
}

// The index of `att` among its owner's attachments of the same direction (to parent or not).
int attachmentIndex(const Attachment& att) {
  // Counts only attachments of the same direction: in a list of one to a parent and two to
  // children, the last has index 1. nthAttachment in the scenario loader counts the same way, so
  // written indexes find their attachment again.
  int index = 0;
  for (const auto& other : att.owner->attachments) {
    if (other.get() == &att) return index;
    if (other->toParent == att.toParent) ++index;
  }
  return -1;
}

std::string attachedValue(const Attachment& link) {
  // The link must be joined to a mate; writeHostStateLines passes the one that parentLink()
  // returned.
  const Attachment& point = *link.mate;
  return std::to_string(attachmentIndex(link)) + ":" + std::to_string(attachmentIndex(point)) +
         "," + point.owner->name;
}

std::string propellantValue(const Vessel& vessel) {
  std::string text;
  for (std::size_t i = 0; i < vessel.tanks.size(); ++i) {
    const Propellant& tank = *vessel.tanks[i];
    // Empty tanks are left out, and the test of maxMass_kg keeps the division below away from
    // zero. A tank 0 with 250 of 1000 kg is written as "0:0.250000".
    if (tank.mass_kg <= 0 || tank.maxMass_kg <= 0) continue;
    if (!text.empty()) text += " ";
    text += std::to_string(i) + ":" + fixed(tank.mass_kg / tank.maxMass_kg, levelDecimals);
  }
  return text;
}

std::string thrusterValue(const Vessel& vessel) {
  std::string text;
  for (std::size_t i = 0; i < vessel.thrusters.size(); ++i) {
    if (vessel.thrusters[i]->level == 0) continue;
    if (!text.empty()) text += " ";
    text += std::to_string(i) + ":" + fixed(vessel.thrusters[i]->level, levelDecimals);
  }
  return text;
}

}  // namespace

void parseHostStateLine(Vessel&, const char* line, void* status) {
  VesselStatus* record = VesselStatus::fromOpaque(status);
  if (record == nullptr || line == nullptr) return;
  if (const char* rest = afterKeyword(line, "STATUS")) {
    if (auto value = scanStatus(rest)) record->status = value;
  } else if (const char* rest = afterKeyword(line, "RPOS")) {
    if (auto value = scanVector(rest)) record->pos_planet = value;
  } else if (const char* rest = afterKeyword(line, "RVEL")) {
    if (auto value = scanVector(rest)) record->vel_planet = value;
  } else if (const char* rest = afterKeyword(line, "AROT")) {
    if (auto value = scanVector(rest)) record->arot_deg = value;
  } else if (const char* rest = afterKeyword(line, "VROT")) {
    if (auto value = scanVector(rest)) record->vrot_deg_s = value;
  } else if (const char* rest = afterKeyword(line, "ATTACHED")) {
    // The line number is kept because the parent is looked up much later, when the reader has
    // moved on.
    record->attached = scanAttached(rest, record->currentLine());
  } else if (const char* rest = afterKeyword(line, "PRPLEVEL")) {
    scanLevels(rest, record->propellantLevels);
  } else if (const char* rest = afterKeyword(line, "THLEVEL")) {
    scanLevels(rest, record->thrusterLevels);
  }
}

void writeHostStateLines(const Vessel& vessel, FILEHANDLE scn) {
  // A handle that is not a block writer gives a null pointer, and nothing is written.
  auto* writer = dynamic_cast<ScenarioBlockWriter*>(scn);
  if (writer == nullptr) return;
  const flight::BodyState& body = vessel.body;
  writer->write("STATUS",
                vessel.status == FlightStatus::Landed ? "Landed Earth" : "Orbiting Earth");
  writer->write("RPOS", fixed(body.pos_planet, positionDecimals));
  writer->write("RVEL", fixed(body.vel_planet, velocityDecimals));
  writer->write("AROT", fixed(eulerFromAttitude(body.att), angleDecimals));
  // The tolerance of 0 makes this an exact test, so VROT is left out just for a vessel that does
  // not turn at all.
  if (!body.angvel_vessel.isZero(0))
    writer->write("VROT",
                  fixed(Eigen::Vector3d(body.angvel_vessel * degPerRad), angularVelocityDecimals));
  if (const Attachment* link = vessel.parentLink()) writer->write("ATTACHED", attachedValue(*link));
  if (auto levels = propellantValue(vessel); !levels.empty()) writer->write("PRPLEVEL", levels);
  if (auto levels = thrusterValue(vessel); !levels.empty()) writer->write("THLEVEL", levels);
}

// The matrices are filled row by row. The first row of the product is (cos b cos g, cos b sin g,
// -sin b), and its last column ends in sin a cos b and cos a cos b; eulerFromAttitude reads the
// angles from these entries, so a change of order or sign here must be matched there.
Eigen::Quaterniond attitudeFromEuler(const Eigen::Vector3d& arot_deg) {
  const double a = arot_deg.x() * radPerDeg;
  const double b = arot_deg.y() * radPerDeg;
  const double g = arot_deg.z() * radPerDeg;
  Eigen::Matrix3d rx, ry, rz;
  rx << 1, 0, 0, 0, std::cos(a), std::sin(a), 0, -std::sin(a), std::cos(a);
  ry << std::cos(b), 0, -std::sin(b), 0, 1, 0, std::sin(b), 0, std::cos(b);
  rz << std::cos(g), std::sin(g), 0, -std::sin(g), std::cos(g), 0, 0, 0, 1;
  return Eigen::Quaterniond(rx * ry * rz).normalized();
}

Eigen::Vector3d eulerFromAttitude(const Eigen::Quaterniond& att) {
  const Eigen::Matrix3d m = att.normalized().toRotationMatrix();
  // hypot is not negative, so b comes back between -90 and 90 degrees. Angles of (0, 120, 0)
  // return with b = 60 and with a and g half a turn away: other numbers, the same attitude.
  const double cosB = std::hypot(m(0, 0), m(0, 1));
  const double b = std::atan2(-m(0, 2), cosB);
  // Near b = 90 or -90 the entries used below vanish and atan2 would work on rounding noise. With
  // a = 0 the second row is (-sin g, cos g, 0), which still gives g.
  if (cosB < gimbalLockCosine)
    return Eigen::Vector3d(0, b, std::atan2(-m(1, 0), m(1, 1))) * degPerRad;
  return Eigen::Vector3d(std::atan2(m(1, 2), m(2, 2)), b, std::atan2(m(0, 1), m(0, 0))) * degPerRad;
}

}  // namespace sim
