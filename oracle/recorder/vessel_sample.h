// What the flight recorder reads of one vessel at one moment, in the frames and units of the
// host's `fly --trace`, and what it makes of it: a trace row, and the events between two
// samples as JSON Lines in the form of the host's `fly --events`.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace oracle {

using Vec3 = std::array<double, 3>;
using Matrix3 = std::array<Vec3, 3>;  // rows

// An attachment point for a child, and the child on it; `child` is empty when it is free.
struct ChildAttachment {
  std::string id;
  std::string child;
};

struct VesselSample {
  std::string name;
  double alt_m = 0;       // above the planet's mean radius
  double v_vert_m_s = 0;  // up positive
  Vec3 pos_planet{};      // from the planet's centre, along the non-rotating axes
  Vec3 vel_planet{};
  double airspeed_m_s = 0;
  double mach = 0;
  double q_Pa = 0;
  std::array<double, 4> att_wxyz{1, 0, 0, 0};  // unit quaternion, vessel frame to planet axes
  Vec3 angvel_vessel{};                        // rad/s
  double mass_kg = 0;
  bool landed = false;
  // Over the planet's surface, which turns with the planet: longitude and latitude (east and
  // north positive) and the horizontal velocity relative to the ground below.
  double lon_deg = 0;
  double lat_deg = 0;
  double v_east_m_s = 0;
  double v_north_m_s = 0;
  bool groundContact = false;
  std::vector<std::string> meshes;  // per mesh slot; empty where the slot is free
  std::vector<ChildAttachment> children;
  std::vector<double> thrusterLevels;  // 0..1
  std::vector<double> propellant_kg;   // per tank
};

// The trace's columns, in the order and with the names of `fly --trace`, up to its last fixed
// column (the host adds one column per drag element after them, which a plug-in cannot read).
std::string traceHeader();
// One row, newline included.
std::string traceRow(double t_s, const VesselSample& vessel);

// What changed from `before` to `now` of one vessel, one JSON line per event: detach (a child
// gone from an attachment point), mesh_removed and mesh_added, thruster_level,
// propellant_empty, touchdown (each new ground contact) and landed. Nothing for the vessel's
// first sample (`before` null).
std::string eventLines(double t_s, const VesselSample* before, const VesselSample& now);

// The unit quaternion (w, x, y, z) of a rotation matrix given by its rows.
std::array<double, 4> quaternionOf(const Matrix3& rows);

// A number as the shortest text that reads back exactly; empty when not finite.
std::string csvNumber(double value);

}  // namespace oracle
