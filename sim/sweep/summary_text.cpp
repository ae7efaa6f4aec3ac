// summary.txt, from a sweep's summary.
#include <cmath>
#include <cstdio>
#include <string>

#include "sim/sweep/sweep_summary.h"

namespace sim::cli {
namespace {

// printf into a string of whatever length the values need: a long vessel name or a huge
// number widens its row, never cuts it.
template <class... Args>
std::string formatted(const char* format, Args... args) {
  // With a null buffer snprintf() writes nothing and returns the length the text needs, without
  // its closing zero. The string gets one byte more for that zero, which pop_back() takes off
  // again.
  const int length = std::snprintf(nullptr, 0, format, args...);
  // A negative length means a formatting error; it and an empty text both give an empty string.
  if (length <= 0) return {};
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, args...);
  text.pop_back();
  return text;
}

// The widths are those of the column titles in summaryText(), so a change to one needs the same
// change to the other.
std::string spreadLine(const std::string& what, const Spread1d& s) {
  return formatted("  %-28s %6zu %9.3f %9.3f %9.3f %9.3f %9.3f\n", what.c_str(), s.count, s.mean,
                   s.sd, s.p1, s.p50, s.p99);
}

// The 3 sigma axes are the 1 sigma ones times three: a major axis of 120 m prints as 120.0 and
// 360.0.
std::string ellipseLine(const std::string& name, const LandingEllipse& e) {
  return formatted("  %-20s %6zu %10.1f %10.1f %9.1f %9.1f %9.1f %9.1f %8.1f\n", name.c_str(),
                   e.count, e.centreEast_m, e.centreNorth_m, e.major_m, e.minor_m, 3 * e.major_m,
                   3 * e.minor_m, e.orientation_deg);
}

// Squaring drops the sign, so a rho of -0.5 and one of 0.5 both print 25.0%. NaN stands for a
// correlation that could not be formed and prints as a dash.
std::string share(double rho) {
  return std::isnan(rho) ? std::string("-") : formatted("%.1f%%", 100 * rho * rho);
}

std::string driverLine(const Driver& d) {
  return formatted("  %-14s %-8s %6zu %+9.3f %7s %+12.3f %7s\n", d.quantity.c_str(), d.draw.c_str(),
                   d.count, d.speedRho, share(d.speedRho).c_str(), d.distanceRho,
                   share(d.distanceRho).c_str());
}

std::string failuresText(const SweepSummary& summary) {
  std::string out;
  for (const auto& [status, count] : summary.failedCount) {
    out += "  " + status + ": " + std::to_string(count) + " runs\n";
    const auto listed = summary.failed.find(status);
    if (listed == summary.failed.end()) continue;
    // at() throws for a run without a detail, so a run listed in `failed` needs its entry in
    // failureDetail; SummaryBuilder::add() stores the two together.
    for (const std::uint64_t run : listed->second)
      out += "    run " + std::to_string(run) + ": " + summary.failureDetail.at(run) + "\n";
    // The builder lists a limited number of runs per status but counts them all: 12 failures with
    // 10 listed print "and 2 more".
    if (count > listed->second.size())
      out += "    and " + std::to_string(count - listed->second.size()) +
             " more: their rows of runs.csv say why\n";
  }
  return out;
}

std::string driversText(const SweepSummary& summary) {
  const std::string capsule = summary.vessels.empty() ? "capsule" : summary.vessels.front().name;
  std::string out =
      "\nwhat drives the spread, over the ok runs: rank correlation (Spearman) of each dispersed\n"
      "quantity's draws with " +
      capsule +
      "'s total touchdown speed and landing distance; share: the part of\n"
      "the spread of the outcome's ranks that the quantity explains alone (rho squared)\n";
  if (summary.drivers.empty()) return out + "  too few runs, or nothing dispersed\n";
  out += "  quantity       draw       runs speed_rho   share distance_rho   share\n";
  for (const Driver& d : summary.drivers) out += driverLine(d);
  return out;
}

}  // namespace

std::string summaryText(const SweepSummary& summary, const std::string& heading) {
  std::size_t failed = 0;
  // Summed from the counts, not from the capped lists. The sum must not exceed summary.runs, or
  // the unsigned subtraction for the ok runs would wrap round to a huge number.
  for (const auto& [status, count] : summary.failedCount) failed += count;
  std::string out = heading + "\n\n";
  out += "runs: " + std::to_string(summary.runs) + " flown, " +
         std::to_string(summary.runs - failed) + " ok, " + std::to_string(failed) + " failed\n";
  out += failuresText(summary);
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
  out += driversText(summary);
  return out;
}

}  // namespace sim::cli
