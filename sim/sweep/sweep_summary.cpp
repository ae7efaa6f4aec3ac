#include "sim/sweep/sweep_summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace sim::cli {
namespace {

double percentile(const std::vector<double>& sorted, double k) {
  const double at = (static_cast<double>(sorted.size()) - 1) * k / 100;
  const auto below = static_cast<std::size_t>(std::floor(at));
  const std::size_t above = std::min(below + 1, sorted.size() - 1);
  const double share = at - static_cast<double>(below);
  return sorted[below] + (sorted[above] - sorted[below]) * share;
}

double meanOf(const std::vector<double>& values) {
  double sum = 0;
  for (const double v : values) sum += v;
  return sum / static_cast<double>(values.size());
}

std::string spreadLine(const std::string& what, const Spread1d& s) {
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, "  %-28s %6zu %9.3f %9.3f %9.3f %9.3f %9.3f\n", what.c_str(),
                s.count, s.mean, s.sd, s.p1, s.p50, s.p99);
  return buffer;
}

std::string ellipseLine(const std::string& name, const LandingEllipse& e) {
  char buffer[200];
  std::snprintf(buffer, sizeof buffer, "  %-20s %6zu %10.1f %10.1f %9.1f %9.1f %9.1f %9.1f %8.1f\n",
                name.c_str(), e.count, e.centreEast_m, e.centreNorth_m, e.major_m, e.minor_m,
                3 * e.major_m, 3 * e.minor_m, e.orientation_deg);
  return buffer;
}

}  // namespace

Spread1d spreadOf(std::vector<double> values) {
  Spread1d s;
  std::erase_if(values, [](double v) { return !std::isfinite(v); });
  s.count = values.size();
  if (values.empty()) return s;
  std::sort(values.begin(), values.end());
  s.mean = meanOf(values);
  double squares = 0;
  for (const double v : values) squares += (v - s.mean) * (v - s.mean);
  s.sd = values.size() > 1 ? std::sqrt(squares / static_cast<double>(values.size() - 1)) : 0;
  s.p1 = percentile(values, 1);
  s.p50 = percentile(values, 50);
  s.p99 = percentile(values, 99);
  return s;
}

LandingEllipse ellipseOf(const std::vector<double>& east_m, const std::vector<double>& north_m) {
  LandingEllipse e;
  e.count = east_m.size();
  if (east_m.empty()) return e;
  e.centreEast_m = meanOf(east_m);
  e.centreNorth_m = meanOf(north_m);
  double see = 0, snn = 0, sen = 0;
  for (std::size_t i = 0; i < east_m.size(); ++i) {
    const double de = east_m[i] - e.centreEast_m, dn = north_m[i] - e.centreNorth_m;
    see += de * de;
    snn += dn * dn;
    sen += de * dn;
  }
  const double n = east_m.size() > 1 ? static_cast<double>(east_m.size() - 1) : 1;
  see /= n;
  snn /= n;
  sen /= n;
  const double half = 0.5 * (see + snn);
  const double radius = std::hypot(0.5 * (see - snn), sen);
  e.major_m = std::sqrt(half + radius);
  e.minor_m = std::sqrt(std::max(0.0, half - radius));
  double angle_deg = 0.5 * std::atan2(2 * sen, see - snn) * 180 / std::numbers::pi;
  if (angle_deg < 0) angle_deg += 180;
  e.orientation_deg = angle_deg;
  return e;
}

SweepSummary summarise(const RunTable& table) {
  SweepSummary summary;
  summary.runs = table.rows.size();
  for (const std::string& name : table.vesselNames) {
    VesselSummary vessel;
    vessel.name = name;
    summary.vessels.push_back(std::move(vessel));
  }
  std::vector<std::vector<double>> vertical(table.vesselNames.size());
  for (const RunRow& row : table.rows) {
    if (row.status != "ok") {
      summary.failed[row.status].push_back(row.run);
      summary.failureDetail[row.run] = row.detail;
      continue;
    }
    for (std::size_t v = 0; v < row.vessels.size(); ++v) {
      const VesselResult& r = row.vessels[v];
      VesselSummary& s = summary.vessels[v];
      vertical[v].push_back(std::abs(r.verticalSpeed_m_s));
      s.speeds_m_s.push_back(r.speed_m_s);
      if (std::isfinite(r.east_m) && std::isfinite(r.north_m)) {
        s.east_m.push_back(r.east_m);
        s.north_m.push_back(r.north_m);
      }
    }
  }
  for (std::size_t v = 0; v < summary.vessels.size(); ++v) {
    VesselSummary& s = summary.vessels[v];
    s.verticalSpeed = spreadOf(vertical[v]);
    s.speed = spreadOf(s.speeds_m_s);
    s.landing = ellipseOf(s.east_m, s.north_m);
  }
  return summary;
}

std::string summaryText(const SweepSummary& summary, const std::string& heading) {
  std::size_t failed = 0;
  for (const auto& [status, runs] : summary.failed) failed += runs.size();
  std::string out = heading + "\n\n";
  out += "runs: " + std::to_string(summary.runs) + " flown, " +
         std::to_string(summary.runs - failed) + " ok, " + std::to_string(failed) + " failed\n";
  for (const auto& [status, runs] : summary.failed) {
    out += "  " + status + ": " + std::to_string(runs.size()) + " runs\n";
    for (const std::uint64_t run : runs)
      out += "    run " + std::to_string(run) + ": " + summary.failureDetail.at(run) + "\n";
  }
  out += "each run's inputs are its row of runs.csv; sweep --only I flies run I alone\n";
  out += "\ntouchdown speed at the first ground contact, m/s, over the ok runs\n";
  out +=
      "  vessel                         runs      mean        sd        p1       p50       p99\n";
  for (const VesselSummary& s : summary.vessels) {
    out += spreadLine(s.name + " vertical", s.verticalSpeed);
    out += spreadLine(s.name + " total", s.speed);
  }
  out +=
      "\nlanding points, m east and north of the undispersed capsule landing, over the ok runs\n";
  out +=
      "  ellipse semi-axes at 1 and 3 sigma; orientation of the major axis, degrees from east "
      "towards north\n";
  out +=
      "  vessel                 runs   centre_E   centre_N  1s_major  1s_minor  3s_major  "
      "3s_minor   orient\n";
  for (const VesselSummary& s : summary.vessels) out += ellipseLine(s.name, s.landing);
  return out;
}

}  // namespace sim::cli
