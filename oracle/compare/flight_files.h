// A flight as the comparison reads it, from a trace CSV (`fly --trace` or the recorder's) and
// an events file (JSON Lines, `fly --events` or the recorder's): each vessel's samples by step
// and the events in the order written.
#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace oracle {

struct TraceSample {
  long step = 0;  // from the flight's first row, at the flight's step
  double t_s = 0;
  double alt_m = 0;
  double v_vert_m_s = 0;
  double airspeed_m_s = 0;
  double groundSpeed_m_s = 0;             // over the surface
  std::array<double, 3> pos_planet_m{};   // planet frame
  std::array<double, 4> att{1, 0, 0, 0};  // vessel to planet frame: w, x, y, z
  double lon_deg = 0;
  double lat_deg = 0;
  bool landed = false;
};

struct VesselTrace {
  std::string name;
  std::vector<TraceSample> samples;  // by step; the last of several rows at one step
  // The sample at `step`, null when the trace has none there.
  const TraceSample* at(long step) const;
};

struct FlightEvent {
  double t_s = 0;
  std::string vessel;
  std::string kind;
  std::map<std::string, std::string> fields;  // every field, strings unquoted
};

struct Flight {
  double start_s = 0;                // the time of the first row
  double end_s = 0;                  // the time of the last row
  std::vector<VesselTrace> vessels;  // in the order they first appear
  std::vector<FlightEvent> events;
  const VesselTrace* vessel(const std::string& name) const;
};

// Throws std::runtime_error naming the file and line of what it cannot read.
Flight readFlight(const std::string& tracePath, const std::string& eventsPath, double dt_s);

// One CSV line's fields, quotes undone.
std::vector<std::string> csvFields(std::string_view line);
// A flat JSON object's members, values as text (strings unescaped; \u escapes below U+0080
// only). Throws std::runtime_error on anything else.
std::map<std::string, std::string> jsonFields(std::string_view line);

}  // namespace oracle
