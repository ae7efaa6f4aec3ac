/*
 * Turns samples of a vessel into text: a CSV row for one sample, and JSON lines for what differs
 * between two. Nothing is kept between calls, so the caller holds the earlier sample and passes it
 * to eventLines, which runs one comparison per kind of event and joins the results. Both formats
 * take their floating-point numbers from csvNumber, whose empty text for a non-finite value stays
 * empty in CSV and becomes null in JSON.
 */
#include "oracle/recorder/vessel_sample.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace oracle {
namespace {

// traceRow writes its 26 values in exactly this order, so a column added or moved here needs the
// same change there.
constexpr const char* traceColumns =
    "t_s,vessel,alt_m,v_vert_m_s,x_m,y_m,z_m,vx_m_s,vy_m_s,vz_m_s,airspeed_m_s,mach,q_Pa,"
    "qw,qx,qy,qz,wx_rad_s,wy_rad_s,wz_rad_s,mass_kg,status,lon_deg,lat_deg,v_east_m_s,"
    "v_north_m_s";

// A CSV field, quoted when it holds a comma, a quote or a line break.
std::string csvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

// The comma goes in even when csvNumber returns nothing, so a NaN leaves an empty field and the
// later columns keep their places.
void append(std::string& row, double value) {
  row += ',';
  row += csvNumber(value);
}

std::string jsonNumber(double value) {
  const std::string text = csvNumber(value);
  return text.empty() ? "null" : text;
}

std::string jsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + '"';
}

double lengthOf(const Vec3& v) {
  return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// The start of an event's line: the fields every event has, as the host writes them.
class EventLine {
 public:
  // The event name goes in unescaped, as do the keys below, so they must be plain literals without
  // quotes or backslashes.
  EventLine(double t_s, const VesselSample& vessel, const char* event) {
    text_ = "{\"t\":" + jsonNumber(t_s) + ",\"vessel\":" + jsonString(vessel.name) +
            ",\"alt\":" + jsonNumber(vessel.alt_m) +
            ",\"speed\":" + jsonNumber(lengthOf(vessel.vel_planet)) + ",\"event\":\"" + event + '"';
  }
  EventLine& text(const char* key, const std::string& value) {
    text_ += std::string(",\"") + key + "\":" + jsonString(value);
    return *this;
  }
  EventLine& number(const char* key, double value) {
    text_ += std::string(",\"") + key + "\":" + jsonNumber(value);
    return *this;
  }
  EventLine& whole(const char* key, std::size_t value) {
    text_ += std::string(",\"") + key + "\":" + std::to_string(value);
    return *this;
  }
  // text_ stays an open object so that calls can be chained; only the returned copy gets the
  // closing brace.
  std::string line() const { return text_ + "}\n"; }

 private:
  std::string text_;
};

// Matches on id and child together, so a child replaced by another at the same point counts as
// detached.
std::string detachEvents(double t_s, const VesselSample& before, const VesselSample& now) {
  std::string out;
  for (const ChildAttachment& was : before.children) {
    if (was.child.empty()) continue;
    const auto still = std::find_if(now.children.begin(), now.children.end(), [&](const auto& a) {
      return a.id == was.id && a.child == was.child;
    });
    if (still == now.children.end())
      out +=
          EventLine(t_s, now, "detach").text("attachment", was.id).text("child", was.child).line();
  }
  return out;
}

// Slots past the end of the shorter list count as free. From {a} to {b, c}, slot 0 gives
// mesh_removed a, then mesh_added b, and slot 1 gives mesh_added c.
std::string meshEvents(double t_s, const VesselSample& before, const VesselSample& now) {
  std::string out;
  const std::size_t slots = std::max(before.meshes.size(), now.meshes.size());
  for (std::size_t slot = 0; slot < slots; ++slot) {
    const std::string was = slot < before.meshes.size() ? before.meshes[slot] : "";
    const std::string is = slot < now.meshes.size() ? now.meshes[slot] : "";
    if (was == is) continue;
    if (!was.empty())
      out += EventLine(t_s, now, "mesh_removed").text("mesh", was).whole("slot", slot).line();
    if (!is.empty())
      out += EventLine(t_s, now, "mesh_added").text("mesh", is).whole("slot", slot).line();
  }
  return out;
}

// Reports only the crossing: 5 kg to 0 gives a line, 0 to 0 none. A tank missing from either
// sample is skipped.
std::string propellantEvents(double t_s, const VesselSample& before, const VesselSample& now) {
  std::string out;
  for (std::size_t i = 0; i < now.propellant_kg.size() && i < before.propellant_kg.size(); ++i)
    if (before.propellant_kg[i] > 0 && now.propellant_kg[i] <= 0)
      out += EventLine(t_s, now, "propellant_empty").whole("tank", i).line();
  return out;
}

// A thruster that the earlier sample lacks is compared with level 0. The comparison is exact, so
// the smallest change gives a line.
std::string thrusterEvents(double t_s, const VesselSample& before, const VesselSample& now) {
  std::string out;
  for (std::size_t i = 0; i < now.thrusterLevels.size(); ++i) {
    const double was = i < before.thrusterLevels.size() ? before.thrusterLevels[i] : 0;
    if (now.thrusterLevels[i] != was)
      out += EventLine(t_s, now, "thruster_level")
                 .whole("thruster", i)
                 .number("level", now.thrusterLevels[i])
                 .line();
  }
  return out;
}

}  // namespace

std::string csvNumber(double value) {
  if (!std::isfinite(value)) return {};
  char buffer[32];
  // The shortest form of a double takes at most 24 characters, so the buffer suffices. to_chars
  // adds no terminator, hence the end pointer below, and ignores the locale, so no decimal comma
  // can split a field.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string traceHeader() {
  return traceColumns;
}

std::string traceRow(double t_s, const VesselSample& v) {
  std::string row = csvNumber(t_s) + ',' + csvField(v.name);
  append(row, v.alt_m);
  append(row, v.v_vert_m_s);
  for (const double part : v.pos_planet) append(row, part);
  for (const double part : v.vel_planet) append(row, part);
  append(row, v.airspeed_m_s);
  append(row, v.mach);
  append(row, v.q_Pa);
  for (const double part : v.att_wxyz) append(row, part);
  for (const double part : v.angvel_vessel) append(row, part);
  append(row, v.mass_kg);
  row += v.landed ? ",landed" : ",flying";
  for (const double value : {v.lon_deg, v.lat_deg, v.v_east_m_s, v.v_north_m_s}) append(row, value);
  return row + '\n';
}

std::string eventLines(double t_s, const VesselSample* before, const VesselSample& now) {
  if (before == nullptr) return {};
  std::string out = detachEvents(t_s, *before, now) + meshEvents(t_s, *before, now) +
                    propellantEvents(t_s, *before, now) + thrusterEvents(t_s, *before, now);
  // Contact has to begin between the two samples, so a vessel that bounces gives a touchdown line
  // for each new contact sampled.
  if (now.groundContact && !before->groundContact)
    out += EventLine(t_s, now, "touchdown").number("vertical_speed", now.v_vert_m_s).line();
  if (now.landed && !before->landed) out += EventLine(t_s, now, "landed").line();
  return out;
}

std::array<double, 4> quaternionOf(const Matrix3& m) {
  // The largest of the four squared components first, so that its square root is well away
  // from 0 and the others follow from it by division.
  const double trace = m[0][0] + m[1][1] + m[2][2];
  double w, x, y, z;
  if (trace > 0) {
    // For a rotation matrix 1 + trace is 4w², so s is 4w. A quarter turn about z has trace 1: s =
    // 2.83, w = 0.71 and z = 2 / 2.83 = 0.71.
    const double s = 2 * std::sqrt(1 + trace);
    w = s / 4;
    x = (m[2][1] - m[1][2]) / s;
    y = (m[0][2] - m[2][0]) / s;
    z = (m[1][0] - m[0][1]) / s;
  } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
    // With trace <= 0, w² is at most 1/4, so the largest of x, y and z is at least 0.5 in size,
    // and the largest diagonal entry marks it. A half turn about x, diagonal 1, -1, -1, gives s =
    // 4 and x = 1.
    const double s = 2 * std::sqrt(1 + m[0][0] - m[1][1] - m[2][2]);
    w = (m[2][1] - m[1][2]) / s;
    x = s / 4;
    y = (m[0][1] + m[1][0]) / s;
    z = (m[0][2] + m[2][0]) / s;
  } else if (m[1][1] > m[2][2]) {
    const double s = 2 * std::sqrt(1 + m[1][1] - m[0][0] - m[2][2]);
    w = (m[0][2] - m[2][0]) / s;
    x = (m[0][1] + m[1][0]) / s;
    y = s / 4;
    z = (m[1][2] + m[2][1]) / s;
  } else {
    const double s = 2 * std::sqrt(1 + m[2][2] - m[0][0] - m[1][1]);
    w = (m[1][0] - m[0][1]) / s;
    x = (m[0][2] + m[2][0]) / s;
    y = (m[1][2] + m[2][1]) / s;
    z = s / 4;
  }
  // q and -q are the same rotation: the one with w >= 0.
  if (w < 0) return {-w, -x, -y, -z};
  return {w, x, y, z};
}

}  // namespace oracle
