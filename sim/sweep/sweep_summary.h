// What a sweep's runs add up to: per vessel the spread of touchdown speeds and the landing
// ellipse, and the failed runs with their reasons. Only runs whose status is "ok" enter the
// statistics; the failed ones are counted and listed.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "sim/sweep/run_table.h"

namespace sim::cli {

struct Spread1d {
  std::size_t count = 0;
  double mean = NAN, sd = NAN;  // sd with n - 1
  double p1 = NAN, p50 = NAN, p99 = NAN;
};

// Percentiles interpolate linearly between the sorted values (the k-th of n at (n - 1) k/100).
Spread1d spreadOf(std::vector<double> values);

// The landing ellipse: the landing points' mean and covariance. At k sigma its semi-axes are k
// times the square roots of the covariance's eigenvalues.
struct LandingEllipse {
  std::size_t count = 0;
  double centreEast_m = NAN, centreNorth_m = NAN;
  double major_m = NAN, minor_m = NAN;  // 1 sigma semi-axes
  double orientation_deg = NAN;         // of the major axis, from east towards north, [0, 180)
};
LandingEllipse ellipseOf(const std::vector<double>& east_m, const std::vector<double>& north_m);

struct VesselSummary {
  std::string name;
  Spread1d verticalSpeed;  // |vertical speed| at the first ground contact, m/s
  Spread1d speed;          // total speed at the first ground contact, m/s
  LandingEllipse landing;
  std::vector<double> east_m, north_m, speeds_m_s;  // of the ok runs, for charts
};

struct SweepSummary {
  std::size_t runs = 0;
  std::vector<VesselSummary> vessels;
  std::map<std::string, std::vector<std::uint64_t>> failed;  // status -> runs
  std::map<std::uint64_t, std::string> failureDetail;
};

SweepSummary summarise(const RunTable& table);

// summary.txt; `heading` names the sweep (scenario, seed, runs).
std::string summaryText(const SweepSummary& summary, const std::string& heading);

}  // namespace sim::cli
