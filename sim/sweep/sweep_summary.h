// What a sweep's runs add up to: per vessel the spread of touchdown speeds and the landing
// ellipse, the failed runs with their reasons, and what drives the spread: how each dispersed
// quantity's draws go with the capsule's touchdown speed and landing distance. Only runs whose
// status is "ok" enter the statistics; the failed ones are counted and listed.
//
// The summary is built run by run in bounded memory (SummaryBuilder): sums in the order of the
// runs, percentiles and ranks from external sorts, at most `listedFailures` failed runs of each
// status kept for the listing. Fed the same rows in the same order, it gives the same bytes, so
// a merged sweep and one flown in one piece agree.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/sweep/run_column.h"
#include "sim/sweep/run_table.h"

namespace sim::cli {

struct Spread1d {
  std::size_t count = 0;
  double mean = NAN, sd = NAN;  // sd with n - 1
  double p1 = NAN, p50 = NAN, p99 = NAN;
};

// Percentiles interpolate linearly between the sorted values (the k-th of n at (n - 1) k/100).
Spread1d spreadOf(const std::vector<double>& values);

// The landing ellipse: the landing points' mean and covariance. At k sigma its semi-axes are k
// times the square roots of the covariance's eigenvalues.
struct LandingEllipse {
  std::size_t count = 0;
  double centreEast_m = NAN, centreNorth_m = NAN;
  double major_m = NAN, minor_m = NAN;  // 1 sigma semi-axes
  double orientation_deg = NAN;         // of the major axis, from east towards north, [0, 180)
};
LandingEllipse ellipseOf(const std::vector<double>& east_m, const std::vector<double>& north_m);

// One dispersed quantity against the capsule's outcome: Spearman's rank correlation of its
// draws (a scalar per run: the offset, or the size of a tilt, a rate, a wind) with the total
// touchdown speed and with the landing distance from the undispersed landing. Its square is
// the share of the spread of the outcome's ranks that the quantity explains on its own.
struct Driver {
  std::string quantity;  // as in the dispersion file
  std::string draw;      // what of its draws is ranked
  std::size_t count = 0;
  double speedRho = NAN, distanceRho = NAN;
};

struct VesselSummary {
  std::string name;
  Spread1d verticalSpeed;  // |vertical speed| at the first ground contact, m/s
  Spread1d speed;          // total speed at the first ground contact, m/s
  LandingEllipse landing;
  RunColumn east_m, north_m, speeds_m_s;  // of the ok runs, for charts
};

inline constexpr std::size_t listedFailures = 100;  // per status, in summary.txt

struct SweepSummary {
  std::size_t runs = 0;
  std::vector<VesselSummary> vessels;
  std::map<std::string, std::size_t> failedCount;            // status -> runs
  std::map<std::string, std::vector<std::uint64_t>> failed;  // the first listed
  std::map<std::uint64_t, std::string> failureDetail;        // of those listed
  std::vector<Driver> drivers;  // the quantities whose draws vary, in the dispersion order
};

class SummaryBuilder {
 public:
  // `chunkBytes`: the memory of each external sort before it spills to a temporary file.
  explicit SummaryBuilder(std::vector<std::string> vesselNames, std::size_t chunkBytes = 0);
  ~SummaryBuilder();
  void add(const RunRow& row);
  SweepSummary finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

SweepSummary summarise(const RunTable& table);

// The summary of runs.csv's text, fed as it is written (the header line first, then rows, each
// piece whole lines), read back as the merge reads the file, so that a whole sweep and the
// merge of its shards summarise alike, without the table held. Throws HostError as
// RunTableReader does.
class TableTextSummary {
 public:
  explicit TableTextSummary(const std::string& fileName);
  ~TableTextSummary();
  void add(std::string_view lines);
  SweepSummary finish();

 private:
  RunTableReader reader_;
  std::optional<SummaryBuilder> builder_;
};

// summary.txt; `heading` names the sweep (scenario, seed, runs).
std::string summaryText(const SweepSummary& summary, const std::string& heading);

}  // namespace sim::cli
