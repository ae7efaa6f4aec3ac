/*
 * Condenses the rows of a sweep into a SweepSummary: speed spreads, landing ellipses, failures,
 * and how strongly each dispersed quantity goes with the outcome. SummaryBuilder::add() takes one
 * row at a time and feeds sorters, running moments and failure lists; finish() sorts, ranks and
 * moves the results out, so it is called once, after the last row. summarise() feeds the builder
 * from a table in memory and TableTextSummary from the table's text, so both go through the same
 * arithmetic.
 */
#include "sim/sweep/sweep_summary.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>

#include "sim/runtime/host_error.h"
#include "sim/sweep/record_sorter.h"

namespace sim::cli {
namespace {

// The draw of each dispersed quantity that is ranked against the outcome: signed offsets as
// they are, tilts, rates and winds by their size (a wind from any side carries the capsule off).
constexpr std::size_t driverCount = 5;
// One ranked quantity: the two labels printed for it, and the function that takes its draw from a
// run's inputs.
struct DriverDraw {
  const char* quantity;
  const char* draw;
  double (*of)(const RunInputs&);
};
// The position here is the driver's index throughout: its draw sits in field 2 + d of an outcome's
// record, and its rho in slot d of rankCorrelations().
constexpr std::array<DriverDraw, driverCount> driverDraws = {{
    {"altitude_m", "offset", [](const RunInputs& in) { return in.altitude_m; }},
    {"speed_m_s", "offset", [](const RunInputs& in) { return in.speed_m_s; }},
    {"attitude_deg", "|tilt|", [](const RunInputs& in) { return std::abs(in.tilt_deg); }},
    {"rate_deg_s", "|rate|",
     [](const RunInputs& in) {
       // The length of the rate vector: rates of 3, 4 and 12 give 13.
       return std::hypot(in.rate_deg_s[0], in.rate_deg_s[1], in.rate_deg_s[2]);
     }},
    {"wind_m_s", "|wind|",
     [](const RunInputs& in) { return std::hypot(in.windEast_m_s, in.windNorth_m_s); }},
}};

// The outcomes ranked: the capsule's total touchdown speed and its landing distance.
constexpr std::size_t outcomeCount = 2;
// An outcome's record: value, run, then each driver's draw.
constexpr std::size_t outcomeWidth = 2 + driverCount;
// A draw's record: draw, run, the outcome's rank.
constexpr std::size_t drawWidth = 3;

// Running mean and sum of squared deviations (Welford), in the order values come.
struct Moments {
  std::size_t count = 0;
  double mean = 0, squares = 0;
  void add(double v) {
    ++count;
    const double delta = v - mean;
    mean += delta / static_cast<double>(count);
    // One factor uses the mean before this value and the other the mean after it, so the order of
    // these lines matters. For 2, 4, 9 the mean goes 2, 3, 5 and squares 0, 2, 26; 26 / 2 = 13 is
    // the variance.
    squares += delta * (v - mean);
  }
};

// The same for a landing point: means and co-moments of east and north.
struct PlaneMoments {
  std::size_t count = 0;
  double east = 0, north = 0, ee = 0, nn = 0, en = 0;
  void add(double e, double n) {
    ++count;
    const double de = e - east;
    east += de / static_cast<double>(count);
    const double dn = n - north;
    north += dn / static_cast<double>(count);
    ee += de * (e - east);
    nn += dn * (n - north);
    // The east deviation is from the old mean and the north one from the new, so this has to
    // follow the update of `north`.
    en += de * (n - north);
  }
};

// The axes are the square roots of the covariance matrix's eigenvalues, half + radius and half -
// radius. With see = snn = 5 and sen = 3, half is 5 and radius 3: the axes are the roots of 8 and
// 2, and the major one lies at 45 degrees.
LandingEllipse ellipseFrom(const PlaneMoments& m) {
  LandingEllipse e;
  e.count = m.count;
  if (m.count == 0) return e;
  e.centreEast_m = m.east;
  e.centreNorth_m = m.north;
  // A single point would divide by zero; with 1 instead, its co-moments of zero give axes of
  // length 0.
  const double n = m.count > 1 ? static_cast<double>(m.count - 1) : 1;
  const double see = m.ee / n, snn = m.nn / n, sen = m.en / n;
  const double half = 0.5 * (see + snn);
  const double radius = std::hypot(0.5 * (see - snn), sen);
  e.major_m = std::sqrt(half + radius);
  // For points on a line rounding can leave half - radius just below zero, whose root would be
  // NaN.
  e.minor_m = std::sqrt(std::max(0.0, half - radius));
  double angle_deg = 0.5 * std::atan2(2 * sen, see - snn) * 180 / std::numbers::pi;
  // An axis has no direction, so -30 and 150 degrees are the same one; the angle is given without
  // a sign.
  if (angle_deg < 0) angle_deg += 180;
  e.orientation_deg = angle_deg;
  return e;
}

// Mean, sd and percentiles of a sorted sorter of one value per record, in one pass.
Spread1d spreadFrom(RecordSorter& values) {
  Spread1d s;
  values.sort();
  s.count = static_cast<std::size_t>(values.size());
  if (s.count == 0) return s;
  // Where percentile k falls among the sorted values, counted from 0 and usually between two of
  // them. For the five values 1 to 5, p99 falls at 4 * 0.99 = 3.96: below is 4, above is 5, and
  // the result 4.96.
  const auto slot = [&](double k) { return (static_cast<double>(s.count) - 1) * k / 100; };
  const std::array<double, 3> at = {slot(1), slot(50), slot(99)};
  std::array<double, 3> below{}, above{};
  Moments moments;
  RecordSorter::Cursor cursor(values);
  for (std::size_t i = 0; i < s.count; ++i) {
    const double v = *cursor.next();
    // Values are added in sorted order, so the rounding of mean and sd does not depend on the
    // order in which the runs came.
    moments.add(v);
    for (std::size_t k = 0; k < at.size(); ++k) {
      const auto low = static_cast<std::size_t>(std::floor(at[k]));
      if (i == low) below[k] = v;
      // The cap lets the last value be its own upper neighbour, as when there is just one value.
      if (i == std::min(low + 1, s.count - 1)) above[k] = v;
    }
  }
  double* percentiles[] = {&s.p1, &s.p50, &s.p99};
  for (std::size_t k = 0; k < at.size(); ++k) {
    const double share = at[k] - std::floor(at[k]);
    *percentiles[k] = below[k] + (above[k] - below[k]) * share;
  }
  s.mean = moments.mean;
  s.sd = s.count > 1 ? std::sqrt(moments.squares / static_cast<double>(s.count - 1)) : 0;
  return s;
}

// Walks a sorted sorter in groups of equal keys (field 0), calling `each(record, rank)` with
// the group's mean rank (ranks count from 1). Two cursors: one finds a group's end, the other
// hands out its records.
template <class F>
void forEachRanked(RecordSorter& sorter, F&& each) {
  sorter.sort();
  RecordSorter::Cursor ahead(sorter), behind(sorter);
  std::uint64_t start = 0;
  const double* first = ahead.next();
  while (first != nullptr) {
    const double key = first[0];
    std::uint64_t end = start + 1;
    const double* record = ahead.next();
    while (record != nullptr && record[0] == key) {
      ++end;
      record = ahead.next();
    }
    // The mean of the ranks start + 1 to end. Keys 3, 5, 5, 8 get ranks 1, 2.5, 2.5, 4: for the
    // fives start is 1 and end 3, so 0.5 * (1 + 1 + 3).
    const double rank = 0.5 * static_cast<double>(start + 1 + end);
    // `behind` moves by exactly the group's size, which keeps it at the start of the next group.
    for (std::uint64_t i = start; i < end; ++i) each(behind.next(), rank);
    start = end;
    first = record;
  }
}

}  // namespace

struct SummaryBuilder::State {
  std::vector<std::string> vesselNames;
  std::size_t chunkBytes;
  std::size_t runs = 0;
  // The vectors up to `speeds` are indexed by vessel, in the order of vesselNames.
  std::vector<RecordSorter> vertical, total;  // per vessel
  std::vector<PlaneMoments> landing;
  std::vector<RunColumn> east, north, speeds;
  std::map<std::string, std::size_t> failedCount;
  std::map<std::string, std::vector<std::uint64_t>> failed;
  std::map<std::uint64_t, std::string> failureDetail;
  std::vector<RecordSorter> outcomes;  // speed, distance: value, run, draws
};

SummaryBuilder::SummaryBuilder(std::vector<std::string> vesselNames, std::size_t chunkBytes)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.chunkBytes = chunkBytes == 0 ? RecordSorter::defaultChunkBytes : chunkBytes;
  s.vesselNames = std::move(vesselNames);
  const std::size_t vessels = s.vesselNames.size();
  for (std::size_t v = 0; v < vessels; ++v) {
    s.vertical.emplace_back(1, s.chunkBytes);
    s.total.emplace_back(1, s.chunkBytes);
  }
  s.landing.resize(vessels);
  s.east.resize(vessels);
  s.north.resize(vessels);
  s.speeds.resize(vessels);
  for (std::size_t o = 0; o < outcomeCount; ++o)
    s.outcomes.emplace_back(outcomeWidth, s.chunkBytes);
}

// Defined here because destroying state_ needs the complete State.
SummaryBuilder::~SummaryBuilder() = default;

void SummaryBuilder::add(const RunRow& row) {
  State& s = *state_;
  ++s.runs;
  if (row.status != "ok") {
    ++s.failedCount[row.status];
    auto& listed = s.failed[row.status];
    // The detail is stored under the same limit as the run, so every listed run has one; runs past
    // the limit are only counted.
    if (listed.size() < listedFailures) {
      listed.push_back(row.run);
      s.failureDetail[row.run] = row.detail;
    }
    return;
  }
  // Vessels beyond the named ones are ignored, and a row with fewer leaves the others' figures as
  // they are.
  for (std::size_t v = 0; v < row.vessels.size() && v < s.vesselNames.size(); ++v) {
    const VesselResult& r = row.vessels[v];
    const double vertical = std::abs(r.verticalSpeed_m_s);
    // A NaN compares false with everything and would upset the sort, so non-finite values stay
    // out.
    if (std::isfinite(vertical)) s.vertical[v].add(&vertical);
    if (std::isfinite(r.speed_m_s)) s.total[v].add(&r.speed_m_s);
    // Kept for every ok run, finite or not, whereas east and north grow in pairs and only for
    // finite points; the lists can therefore differ in length.
    s.speeds[v].push_back(r.speed_m_s);
    if (std::isfinite(r.east_m) && std::isfinite(r.north_m)) {
      s.landing[v].add(r.east_m, r.north_m);
      s.east[v].push_back(r.east_m);
      s.north[v].push_back(r.north_m);
    }
  }
  if (row.vessels.empty()) return;
  const VesselResult& capsule = row.vessels.front();
  const double outcome[outcomeCount] = {capsule.speed_m_s,
                                        std::hypot(capsule.east_m, capsule.north_m)};
  std::array<double, outcomeWidth> record{};
  record[1] = static_cast<double>(row.run);
  for (std::size_t d = 0; d < driverCount; ++d) record[2 + d] = driverDraws[d].of(row.inputs);
  // A run with a non-finite draw is left out for all drivers, so that they are ranked over the
  // same runs. A non-finite outcome, below, drops the run from that outcome alone.
  if (!std::all_of(record.begin() + 2, record.end(), [](double x) { return std::isfinite(x); }))
    return;
  for (std::size_t o = 0; o < outcomeCount; ++o) {
    if (!std::isfinite(outcome[o])) continue;
    record[0] = outcome[o];
    s.outcomes[o].add(record.data());
  }
}

// Spearman's rho of each driver with one outcome: the outcome's ranks handed to a sort per
// driver by its draw, whose ranks are then correlated with them.
static std::array<double, driverCount> rankCorrelations(RecordSorter& outcome,
                                                        std::size_t chunkBytes) {
  std::vector<RecordSorter> draws;
  for (std::size_t d = 0; d < driverCount; ++d) draws.emplace_back(drawWidth, chunkBytes);
  forEachRanked(outcome, [&](const double* record, double rank) {
    for (std::size_t d = 0; d < driverCount; ++d) {
      const double draw[drawWidth] = {record[2 + d], record[1], rank};
      draws[d].add(draw);
    }
  });
  std::array<double, driverCount> rho{};
  // The mean of the ranks 1 to n; tied groups keep it, since mean ranks leave the sum unchanged.
  // It serves both sides because each sorter of draws gets one record per outcome record.
  const double middle = 0.5 * (static_cast<double>(outcome.size()) + 1);
  for (std::size_t d = 0; d < driverCount; ++d) {
    double xy = 0, xx = 0, yy = 0;
    forEachRanked(draws[d], [&](const double* record, double rank) {
      const double x = rank - middle, y = record[2] - middle;
      xy += x * y;
      xx += x * x;
      yy += y * y;
    });
    // With equal draws all ranks equal `middle` and xx is 0: there is nothing to correlate, and
    // NaN says so. Three runs ranked alike on both sides give xy = xx = yy = 2 and a rho of 1.
    rho[d] = xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : NAN;
  }
  return rho;
}

SweepSummary SummaryBuilder::finish() {
  State& s = *state_;
  SweepSummary summary;
  summary.runs = s.runs;
  for (std::size_t v = 0; v < s.vesselNames.size(); ++v) {
    VesselSummary vessel;
    vessel.name = s.vesselNames[v];
    vessel.verticalSpeed = spreadFrom(s.vertical[v]);
    vessel.speed = spreadFrom(s.total[v]);
    vessel.landing = ellipseFrom(s.landing[v]);
    vessel.east_m = std::move(s.east[v]);
    vessel.north_m = std::move(s.north[v]);
    vessel.speeds_m_s = std::move(s.speeds[v]);
    summary.vessels.push_back(std::move(vessel));
  }
  summary.failedCount = std::move(s.failedCount);
  summary.failed = std::move(s.failed);
  summary.failureDetail = std::move(s.failureDetail);
  // The indices follow the order of `outcome` in add(): speed, then distance.
  const auto speed = rankCorrelations(s.outcomes[0], s.chunkBytes);
  const auto distance = rankCorrelations(s.outcomes[1], s.chunkBytes);
  for (std::size_t d = 0; d < driverCount; ++d) {
    if (std::isnan(speed[d]) && std::isnan(distance[d])) continue;  // not dispersed
    summary.drivers.push_back({driverDraws[d].quantity, driverDraws[d].draw,
                               static_cast<std::size_t>(s.outcomes[1].size()), speed[d],
                               distance[d]});
  }
  return summary;
}

Spread1d spreadOf(const std::vector<double>& values) {
  RecordSorter sorter(1);
  for (const double v : values)
    if (std::isfinite(v)) sorter.add(&v);
  return spreadFrom(sorter);
}

// Both lists must be equally long, point by point, and finite: nothing is filtered here, and one
// NaN would spread to the whole ellipse.
LandingEllipse ellipseOf(const std::vector<double>& east_m, const std::vector<double>& north_m) {
  PlaneMoments m;
  for (std::size_t i = 0; i < east_m.size(); ++i) m.add(east_m[i], north_m[i]);
  return ellipseFrom(m);
}

SweepSummary summarise(const RunTable& table) {
  SummaryBuilder builder(table.vesselNames);
  for (const RunRow& row : table.rows) builder.add(row);
  return builder.finish();
}

TableTextSummary::TableTextSummary(const std::string& fileName) : reader_(fileName) {}

TableTextSummary::~TableTextSummary() = default;

// Each call must bring whole lines, as no partial line is carried over to the next. The first line
// ever given is the header, which names the vessels and so has to be read before the builder can
// be made.
void TableTextSummary::add(std::string_view lines) {
  for (std::size_t start = 0; start < lines.size();) {
    const std::size_t end = std::min(lines.find('\n', start), lines.size());
    const std::string_view line = lines.substr(start, end - start);
    start = end + 1;
    if (!builder_) {
      reader_.header(line);
      builder_.emplace(reader_.vesselNames());
      continue;
    }
    builder_->add(reader_.row(line));
  }
}

SweepSummary TableTextSummary::finish() {
  // Thrown when not even a header came; a header without rows gives a summary of zero runs.
  if (!builder_) throw HostError("empty runs table", reader_.fileName());
  return builder_->finish();
}

}  // namespace sim::cli
