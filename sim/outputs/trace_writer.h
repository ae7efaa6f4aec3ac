// `fly --trace`: the flight as CSV, one row per vessel every N steps and at the end.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "sim/runtime/output_file.h"
#include "sim/runtime/simulation.h"

namespace sim::cli {

// Columns, in order: t_s, vessel, alt_m, v_vert_m_s, the planet-frame position x_m y_m z_m and
// velocity vx_m_s vy_m_s vz_m_s, airspeed_m_s, mach, q_Pa, the attitude quaternion qw qx qy qz
// (vessel frame to planet frame), the angular rates wx_rad_s wy_rad_s wz_rad_s (vessel frame),
// mass_kg, status (flying or landed), the position over the surface lon_deg lat_deg and the
// velocity over it v_east_m_s v_north_m_s, then drag_0, drag_1, ... : each drag element's value as
// read through its address, as many columns as the vessel with the most elements has (empty where a
// vessel has fewer).
class TraceWriter {
 public:
  // Writes into `file`, which its owner commits. The drag columns are fixed from the vessels
  // the simulation holds now.
  TraceWriter(OutputFile& file, const Simulation& simulation, long every);

  // Called once before the first step (step 0) and after every step; writes the rows of
  // steps that are multiples of `every`.
  void sample(const Simulation& simulation, long step);
  // Writes the last state unless its step was just written.
  void finish(const Simulation& simulation, long step);

 private:
  void writeRows(const Simulation& simulation, long step);

  OutputFile& file_;
  long every_;
  std::size_t dragColumns_ = 0;
  long lastWritten_ = -1;
};

// A number as the shortest text that reads back exactly; empty when not finite.
std::string csvNumber(double value);
// A CSV field, quoted when it holds a comma, a quote or a line break.
std::string csvField(std::string_view text);

}  // namespace sim::cli
