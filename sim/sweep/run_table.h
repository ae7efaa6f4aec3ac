// runs.csv: one row per run of a sweep, its inputs and what became of each vessel. Numbers are
// written in their shortest form that reads back to the same double, so that a table read
// back from its text holds exactly the values it was written from.
//
// Columns: run, altitude_m, speed_m_s, tilt_deg, tilt_axis_deg, rate_x_deg_s, rate_y_deg_s,
// rate_z_deg_s, wind_east_m_s, wind_north_m_s; then per vessel <name>_touchdown_s,
// <name>_v_vert_m_s, <name>_speed_m_s (at the first ground contact), <name>_east_m,
// <name>_north_m (where it ends up, from the undispersed capsule landing) and <name>_landed
// (1 or 0); then status and detail. A value that is unknown is left empty.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/flight/local_horizon.h"
#include "sim/sweep/descent_run.h"
#include "sim/sweep/run_generator.h"

namespace sim::cli {

struct VesselResult {
  double touchdown_s = NAN;
  double verticalSpeed_m_s = NAN;
  double speed_m_s = NAN;
  double east_m = NAN;
  double north_m = NAN;
  bool landed = false;
};

struct RunRow {
  std::uint64_t run = 0;
  RunInputs inputs;
  std::vector<VesselResult> vessels;  // in the order of the table's vessel names
  std::string status;                 // statusName()
  std::string detail;
};

// Where landing points are measured from: the undispersed capsule landing, east and north of
// its local horizon.
// Landing points are compared in the planet-fixed frame: runs end at different times, and the
// ground turns in between.
struct LandingFrame {
  Eigen::Vector3d origin_fixed = Eigen::Vector3d::Zero();
  flight::LocalHorizon horizon;  // in planet-fixed coordinates
};
LandingFrame landingFrameAt(const Eigen::Vector3d& origin_fixed);

// The row of one run; vessels are matched to `vesselNames` by name.
RunRow runRow(std::uint64_t run, const RunInputs& inputs, const RunOutcome& outcome,
              const std::vector<std::string>& vesselNames, const LandingFrame& frame);

std::string runTableHeader(const std::vector<std::string>& vesselNames);
std::string runTableLine(const RunRow& row);  // with its line end

struct RunTable {
  std::vector<std::string> vesselNames;
  std::vector<RunRow> rows;
  std::vector<std::string> lines;  // each row's text as read, line end included
};

// Reads runs.csv one line at a time (without its line end): the header first, then the rows.
// Throws HostError naming the file and the line on a header that is not a sweep's, a row that
// does not fit the header, a bad number or an unknown status.
class RunTableReader {
 public:
  explicit RunTableReader(std::string fileName) : fileName_(std::move(fileName)) {}
  void header(std::string_view line);
  RunRow row(std::string_view line);
  const std::vector<std::string>& vesselNames() const { return vesselNames_; }
  int lineNumber() const { return lineNumber_; }
  const std::string& fileName() const { return fileName_; }

 private:
  std::string fileName_;
  std::vector<std::string> vesselNames_;
  std::size_t columns_ = 0;
  int lineNumber_ = 0;
};

// Reads runs.csv text; throws HostError as RunTableReader does.
RunTable parseRunTable(std::string_view text, const std::string& fileName);

}  // namespace sim::cli
