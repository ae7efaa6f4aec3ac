// The pieces of a sweep that need no flight: the dispersion file, the run generator, the
// runs table and the statistics.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sim/runtime/host_error.h"
#include "sim/sweep/dispersion_file.h"
#include "sim/sweep/footprint_chart.h"
#include "sim/sweep/progress_line.h"
#include "sim/sweep/run_generator.h"
#include "sim/sweep/run_table.h"
#include "sim/sweep/sweep_files.h"
#include "sim/sweep/sweep_summary.h"

namespace {

using sim::cli::Quantity;
using sim::cli::Spread;

// One text packs in the layouts the parser has to take: a line that is all comment, a blank line,
// a comment after the values, tabs before and between fields, and a carriage return before the
// newline. In the result a and b hold the two numbers in the order of the line: mean and standard
// deviation for normal, low and high end for uniform.
TEST(DispersionFile, ReadsEachQuantityWithCommentsAndBlankLines) {
  const auto d = sim::cli::parseDispersions(
      "; spreads\n\naltitude_m normal 0 300 ; with riders\n\trate_deg_s\tuniform -3 3\r\n"
      "wind_m_s normal 1.5e0 +5\n",
      "d.txt");
  EXPECT_EQ(d[Quantity::Altitude].spread, Spread::Normal);
  EXPECT_EQ(d[Quantity::Altitude].b, 300);
  EXPECT_EQ(d[Quantity::Rate].spread, Spread::Uniform);
  EXPECT_EQ(d[Quantity::Rate].a, -3);
  // The text gives 1.5e0 and +5, so an exponent and a leading plus sign must both be read.
  EXPECT_EQ(d[Quantity::Wind].a, 1.5);
  EXPECT_EQ(d[Quantity::Wind].b, 5);
  // Speed is not named in the text. A quantity left out is no error and stays at Spread::None.
  EXPECT_EQ(d[Quantity::Speed].spread, Spread::None);
}

TEST(DispersionFile, RefusesBadLinesNamingFileAndLine) {
  struct Case {
    std::string text, message;
  };
  const Case cases[] = {
      {"altitude_m normal 0 3\nheight_m normal 0 3\n", "d.txt:2: unknown quantity 'height_m'"},
      {"altitude_m gauss 0 3\n", "d.txt:1: unknown distribution 'gauss'"},
      {"altitude_m\n", "d.txt:1: altitude_m: want a distribution"},
      {"altitude_m normal 0\n", "d.txt:1: altitude_m: want normal MEAN SD"},
      {"speed_m_s uniform 0 1 2\n", "d.txt:1: speed_m_s: want uniform LOW HIGH"},
      {"altitude_m normal 0 3x\n", "d.txt:1: bad standard deviation '3x'"},
      {"altitude_m normal nan 3\n", "d.txt:1: bad mean 'nan'"},
      {"altitude_m normal 0 -3\n", "d.txt:1: standard deviation below 0"},
      {"rate_deg_s uniform 3 -3\n", "d.txt:1: uniform range whose high end is below its low end"},
      {"\nwind_m_s normal 0 5\nwind_m_s normal 0 2\n", "d.txt:3: wind_m_s is given twice"},
  };
  for (const Case& c : cases) {
    try {
      sim::cli::parseDispersions(c.text, "d.txt");
      // Reached only when the parser returned without throwing. The failure is not fatal, so the
      // remaining cases still run.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const sim::HostError& error) {
      EXPECT_NE(error.where().find(c.message), std::string::npos) << error.where();
    }
  }
}

// Gives each of the five quantities a spread, so that no input drawn from it is constant. The
// altitude mean of 10 is deliberately not 0: it lets a test tell a mean that was applied from one
// that was dropped.
sim::cli::Dispersions everySpread() {
  return sim::cli::parseDispersions(
      "altitude_m normal 10 300\nspeed_m_s normal 0 10\nattitude_deg normal 0 5\n"
      "rate_deg_s uniform -3 3\nwind_m_s normal 0 5\n",
      "d.txt");
}

// Run 41 is drawn before and after run 40 and must come out bit for bit the same. A generator that
// carried state from one call to the next would fail here, and results would then depend on the
// order in which threads take up the runs.
TEST(RunGenerator, InputsDependOnSeedAndRunAlone) {
  const auto d = everySpread();
  const auto late = sim::cli::drawRunInputs(d, 7, 41);  // drawn first, before run 40
  const auto early = sim::cli::drawRunInputs(d, 7, 40);
  const auto again = sim::cli::drawRunInputs(d, 7, 41);
  EXPECT_EQ(late.altitude_m, again.altitude_m);
  EXPECT_EQ(late.rate_deg_s[2], again.rate_deg_s[2]);
  EXPECT_EQ(late.windNorth_m_s, again.windNorth_m_s);
  EXPECT_NE(early.altitude_m, late.altitude_m);
  EXPECT_NE(sim::cli::drawRunInputs(d, 8, 41).altitude_m, late.altitude_m);
  // Default dispersions hold no spread, so each input is an offset of exactly 0. Other tests pass
  // {} as the inputs of an undisturbed flight.
  const auto calm = sim::cli::drawRunInputs({}, 7, 41);
  EXPECT_EQ(calm.altitude_m, 0);
  EXPECT_EQ(calm.windEast_m_s, 0);
}

TEST(RunGenerator, DrawsFollowTheirDistributions) {
  constexpr int runs = 20000;
  const auto d = everySpread();
  double sum = 0, squares = 0, windSquares = 0, rateLow = 0, rateHigh = 0;
  for (int i = 0; i < runs; ++i) {
    const auto in = sim::cli::drawRunInputs(d, 3, static_cast<std::uint64_t>(i));
    sum += in.altitude_m;
    // Deviations are taken from the requested mean 10, not from the sample's own mean, so the root
    // of squares / runs estimates the standard deviation directly.
    squares += (in.altitude_m - 10) * (in.altitude_m - 10);
    // The wind's spread of 5 belongs to the whole vector: the squares of both components are
    // added, and the root mean square of the length must be 5. Components that each had a
    // deviation of 5 would give about 7.07.
    windSquares += in.windEast_m_s * in.windEast_m_s + in.windNorth_m_s * in.windNorth_m_s;
    rateLow = std::min(rateLow, in.rate_deg_s[1]);
    rateHigh = std::max(rateHigh, in.rate_deg_s[1]);
    ASSERT_TRUE(std::isfinite(in.altitude_m)) << i;
  }
  // Within four standard errors.
  EXPECT_NEAR(sum / runs, 10, 4 * 300 / std::sqrt(runs));
  // The standard error of a deviation estimated from n normal draws is sd / sqrt(2n): 300 / 200 =
  // 1.5, so the tolerance is 6. The wind's 0.1 below follows the same rule: 4 * 5 / 200.
  EXPECT_NEAR(std::sqrt(squares / runs), 300, 4 * 300 / std::sqrt(2.0 * runs));
  EXPECT_NEAR(std::sqrt(windSquares / runs), 5, 0.1);
  EXPECT_GE(rateLow, -3);
  EXPECT_LE(rateHigh, 3);
  // The bounds above would also hold for draws bunched near 0. These two check that the range is
  // filled: the outer 0.01 of a width of 6 is missed by all 20000 draws with a chance of about
  // e^-33.
  EXPECT_LT(rateLow, -2.99);
  EXPECT_GT(rateHigh, 2.99);
}

// No two quantities of a run share a random number, and what one draws tells nothing of what
// another draws: each pair of inputs is uncorrelated over many runs.
TEST(RunGenerator, DrawsOfDifferentQuantitiesAreIndependent) {
  constexpr int drawsUsed = 6;  // the rates take two draws for each of three axes
  for (const std::uint64_t run : {0ULL, 1ULL, 123456789ULL}) {
    // A set keeps one copy of equal values, so any repeat among the draws makes it smaller than
    // the number inserted.
    std::set<double> seen;
    // Walks the enumerators by number and takes Wind as the last. With values 0 to 4 and six draws
    // each, 30 distinct numbers are expected; a quantity added to the enum has to be worked into
    // both the loop's end and that count.
    for (int q = 0; q <= static_cast<int>(Quantity::Wind); ++q)
      for (int draw = 0; draw < drawsUsed; ++draw)
        seen.insert(sim::cli::uniformDraw(9, run, static_cast<Quantity>(q), draw));
    EXPECT_EQ(seen.size(), std::size_t{5 * drawsUsed}) << "two draws of run " << run << " agree";
  }

  constexpr int runs = 20000;
  const auto d = everySpread();
  using Inputs = sim::cli::RunInputs;
  // Pairs a name for the failure message with a getter. The lambdas capture nothing, which is what
  // lets them convert to plain function pointers. The five quantities spread over nine inputs, so
  // inputs drawn from the same quantity are compared with each other too.
  const std::pair<const char*, double (*)(const Inputs&)> columns[] = {
      {"altitude", [](const Inputs& in) { return in.altitude_m; }},
      {"speed", [](const Inputs& in) { return in.speed_m_s; }},
      {"tilt", [](const Inputs& in) { return in.tilt_deg; }},
      {"tilt axis", [](const Inputs& in) { return in.tiltAxis_deg; }},
      {"rate x", [](const Inputs& in) { return in.rate_deg_s[0]; }},
      {"rate y", [](const Inputs& in) { return in.rate_deg_s[1]; }},
      {"rate z", [](const Inputs& in) { return in.rate_deg_s[2]; }},
      {"wind east", [](const Inputs& in) { return in.windEast_m_s; }},
      {"wind north", [](const Inputs& in) { return in.windNorth_m_s; }},
  };
  constexpr std::size_t count = std::size(columns);
  std::vector<std::array<double, count>> values(runs);
  for (int i = 0; i < runs; ++i) {
    const Inputs in = sim::cli::drawRunInputs(d, 11, static_cast<std::uint64_t>(i));
    for (std::size_t c = 0; c < count; ++c) values[i][c] = columns[c].second(in);
  }
  // Pearson correlation of two columns: covariance over the root of the product of the variances.
  // The factors of 1/n cancel, so plain sums are enough.
  const auto correlation = [&](std::size_t a, std::size_t b) {
    double meanA = 0, meanB = 0;
    for (const auto& v : values) meanA += v[a] / runs, meanB += v[b] / runs;
    double ab = 0, aa = 0, bb = 0;
    for (const auto& v : values) {
      ab += (v[a] - meanA) * (v[b] - meanB);
      aa += (v[a] - meanA) * (v[a] - meanA);
      bb += (v[b] - meanB) * (v[b] - meanB);
    }
    // A column that never varies gives 0 / 0, which is NaN, and the EXPECT_LT below fails on NaN.
    // An input that is not dispersed therefore cannot pass as uncorrelated.
    return ab / std::sqrt(aa * bb);
  };
  // For independent columns the correlation scatters around 0 with a standard error near 1 /
  // sqrt(n), so the limit is 4 / 141.4, about 0.028. The seed is fixed, so the 36 pairs give the
  // same verdict each time.
  const double fourStandardErrors = 4 / std::sqrt(static_cast<double>(runs));
  for (std::size_t a = 0; a < count; ++a)
    for (std::size_t b = a + 1; b < count; ++b)
      EXPECT_LT(std::fabs(correlation(a, b)), fourStandardErrors)
          << columns[a].first << " against " << columns[b].first;
}

// A shard's runs are counted, never listed: the largest sweep starts at once, and no index
// runs past the sweep.
TEST(RunGenerator, ShardRunsAreCountedAtAnySize) {
  constexpr std::uint64_t most = LLONG_MAX;
  struct Case {
    std::uint64_t runs, index, shards, count, last;
  };
  // Shard index of shards takes the runs index, index + shards and so on: shard 3 of 4 over 10
  // runs has 3 and 7, so count 2 and last 7. LLONG_MAX is odd, so shard 1 of 2 ends at most - 2
  // and holds most / 2 runs, rounded down. Rounding up by adding shards - 1 first could overflow
  // at these sizes.
  const Case cases[] = {
      {10, 0, 1, 10, 9},
      {10, 3, 4, 2, 7},
      {2, 5, 8, 0, 0},
      {most, 0, 1, most, most - 1},
      {most, most - 1, most, 1, most - 1},
      {most, 1, 2, most / 2, most - 2},
  };
  for (const Case& c : cases) {
    const sim::cli::ShardRuns runs = sim::cli::shardRuns(c.runs, c.index, c.shards);
    EXPECT_EQ(runs.count, c.count) << c.runs << " runs, shard " << c.index << "/" << c.shards;
    // An empty shard has no last run, and count - 1 would not be a valid position.
    if (runs.count > 0) {
      EXPECT_EQ(runs.run(runs.count - 1), c.last);
    }
  }
}

TEST(SweepStatistics, PercentilesInterpolateAndSkipUnknownValues) {
  // With the NaN dropped, 1 to 5 remain. A percentile p sits at position p * (n - 1) of the sorted
  // values: p1 at 0.04 gives 1.04 and p99 at 3.96 gives 4.96. The squared deviations sum to 10,
  // and 10 / (5 - 1) is the 2.5 under the root.
  const auto s = sim::cli::spreadOf({4, NAN, 1, 3, 2, 5});
  EXPECT_EQ(s.count, 5u);
  EXPECT_DOUBLE_EQ(s.mean, 3);
  EXPECT_DOUBLE_EQ(s.sd, std::sqrt(2.5));
  EXPECT_DOUBLE_EQ(s.p1, 1.04);
  EXPECT_DOUBLE_EQ(s.p50, 3);
  EXPECT_DOUBLE_EQ(s.p99, 4.96);
  // With one value n - 1 is 0. The deviation must come out as 0, not as 0 / 0, and each percentile
  // is the value itself.
  const auto one = sim::cli::spreadOf({7});
  EXPECT_EQ(one.sd, 0);
  EXPECT_EQ(one.p99, 7);
}

TEST(SweepStatistics, EllipseAxesAndOrientationOfATurnedCloud) {
  // Points on the axes of an ellipse turned 30 degrees from east towards north.
  const double turn = M_PI / 6, major = 40, minor = 10;
  std::vector<double> east, north;
  // Each pass adds one end of the major axis, along (cos, sin) in east and north, and one end of
  // the minor axis, along (-sin, cos). Opposite ends cancel, so the mean is exactly the centre
  // (100, -50).
  for (const double sign : {1.0, -1.0}) {
    east.push_back(100 + sign * major * std::cos(turn));
    north.push_back(-50 + sign * major * std::sin(turn));
    east.push_back(100 - sign * minor * std::sin(turn));
    north.push_back(-50 + sign * minor * std::cos(turn));
  }
  const auto e = sim::cli::ellipseOf(east, north);
  EXPECT_NEAR(e.centreEast_m, 100, 1e-9);
  EXPECT_NEAR(e.centreNorth_m, -50, 1e-9);
  // Sample covariance with n - 1 = 3: variance along the major axis 2 major^2 / 3.
  EXPECT_NEAR(e.major_m, major * std::sqrt(2.0 / 3), 1e-9);
  // The axes are plain standard deviations, with no factor for a confidence level: about 32.66 m
  // and 8.16 m here.
  EXPECT_NEAR(e.minor_m, minor * std::sqrt(2.0 / 3), 1e-9);
  EXPECT_NEAR(e.orientation_deg, 30, 1e-9);
}

TEST(RunTable, ReadsBackExactlyWhatItWrote) {
  sim::cli::RunRow row;
  row.run = 12;
  row.inputs = sim::cli::drawRunInputs(everySpread(), 1, 12);
  // 0.1 + 0.2 is 0.30000000000000004, which needs 17 significant digits; a table written with
  // fewer would read back 0.3. The second vessel never landed, so its unknown values are NaN.
  row.vessels = {{241.06999999992573, -18.015078809879117, 18.458, 0.1 + 0.2, -44.8, true},
                 {NAN, NAN, NAN, 3, 4, false}};
  row.status = "not_landed";
  row.detail = "not landed within 3600 s";
  const std::string text =
      sim::cli::runTableHeader({"Nerova", "Door"}) + sim::cli::runTableLine(row);
  const auto table = sim::cli::parseRunTable(text, "runs.csv");
  ASSERT_EQ(table.rows.size(), 1u);
  EXPECT_EQ(table.vesselNames, (std::vector<std::string>{"Nerova", "Door"}));
  EXPECT_EQ(table.rows[0].inputs.windNorth_m_s, row.inputs.windNorth_m_s);
  EXPECT_EQ(table.rows[0].vessels[0].east_m, 0.1 + 0.2);
  EXPECT_TRUE(std::isnan(table.rows[0].vessels[1].touchdown_s));
  // Writing the parsed row again must give the same text. This covers the columns not compared
  // above, and the NaN ones, which never compare equal as numbers.
  EXPECT_EQ(sim::cli::runTableHeader(table.vesselNames) + sim::cli::runTableLine(table.rows[0]),
            text);

  const std::string header = sim::cli::runTableHeader({"Nerova"});
  // The first row has too few fields. In the second, + 3 steps over the newline and the run number
  // 12, and x takes the number's place; the row also carries two vessels' fields under a header
  // for one.
  for (const std::string& bad :
       {header + "1,2\n", header + "x" + text.substr(text.find('\n') + 3)}) {
    try {
      sim::cli::parseRunTable(bad, "runs.csv");
      ADD_FAILURE() << bad;
    } catch (const sim::HostError& error) {
      EXPECT_EQ(error.where().rfind("runs.csv:2: ", 0), 0u) << error.where();
    }
  }
}

TEST(ProgressLine, ShowsRunsRateAndTimeLeft) {
  // 30 runs in 20 s make 1.5 runs/s; the 970 left need 646.7 s, shown as 10:47. With nothing done
  // there is no rate to divide by, hence the dashes below.
  EXPECT_EQ(sim::cli::progressText(30, 1000, 20), "30/1000 runs   1.5 runs/s   10:47 left");
  EXPECT_EQ(sim::cli::progressText(0, 10, 0), "0/10 runs   0.0 runs/s   --:-- left");
  std::ostringstream quiet;
  // A line that is switched off must write nothing at all, not even a closing newline from
  // finish().
  sim::cli::ProgressLine off(quiet, false, 10);
  off.show(5);
  off.finish();
  EXPECT_EQ(quiet.str(), "");
}

// The map is drawn as a map is read: north up, east to the right.
TEST(FootprintChart, NorthIsUpAndEastIsRight) {
  sim::cli::SweepSummary summary;
  summary.runs = 3;
  sim::cli::VesselSummary capsule;
  capsule.name = "Capsule";
  capsule.east_m = {0, 0, 100};
  capsule.north_m = {100, -100, 0};
  summary.vessels.push_back(capsule);
  const std::string svg = sim::cli::footprintSvg(summary, "t");
  // The landing points are the circles of radius 1.8; the legend's are larger.
  std::vector<std::pair<double, double>> drawn;  // (x, y) in the order of the points
  const std::string circle = "<circle cx=\"";
  for (auto at = svg.find(circle); at != std::string::npos; at = svg.find(circle, at + 1)) {
    // Reads cx, cy and r in that order: after each number one ignore passes its closing quote and
    // the next passes the opening quote of the following attribute. Reordering the attributes in
    // the chart would break this reading.
    std::istringstream fields(svg.substr(at + circle.size(), 64));
    double x = 0, y = 0, r = 0;
    fields >> x;
    fields.ignore(64, '"');
    fields.ignore(64, '"');
    fields >> y;
    fields.ignore(64, '"');
    fields.ignore(64, '"');
    fields >> r;
    // Exact comparison works because the text 1.8 and the literal 1.8 convert to the same double.
    if (r == 1.8) drawn.emplace_back(x, y);
  }
  // Fatal on purpose: the bindings below index three elements.
  ASSERT_EQ(drawn.size(), 3u) << svg;
  const auto& [north, south, east] = std::tie(drawn[0], drawn[1], drawn[2]);
  EXPECT_LT(north.second, south.second) << "the point 100 m north is drawn below the one south";
  EXPECT_EQ(north.first, south.first);
  EXPECT_GT(east.first, north.first) << "the point 100 m east is drawn left of the others";
  // SVG's y grows downwards, so north has the smaller y. The eastern point lies at north 0 and
  // must fall between the other two.
  EXPECT_GT(east.second, north.second);
  EXPECT_LT(east.second, south.second);
}

}  // namespace

TEST(SweepManifest, NamesWithBlanksAndControlBytesReadBackWhole) {
  const sim::cli::Manifest m{"Short Descent.scn",
                             "00aa",
                             "back\\slash\nand break.txt",
                             "00bb",
                             7,
                             100,
                             "0.01",
                             {2, 5},
                             "00cc",
                             "00dd"};
  const std::string text = m.text();
  // One line for each field. The newline inside the dispersions name has to be written escaped;
  // written raw it would make a tenth newline and split the field.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 9) << text;
  const auto back = sim::cli::parseManifest(text, "sweep.txt");
  EXPECT_EQ(back.scenarioName, m.scenarioName);
  EXPECT_EQ(back.dispersionsName, m.dispersionsName);
  EXPECT_EQ(back.text(), text);
  EXPECT_EQ(sim::cli::differingField(m, back), "");

  struct Change {
    void (*apply)(sim::cli::Manifest&);
    const char* field;
  };
  // The shard index may differ between the shards of one sweep, so {3, 5} against {2, 5} reports
  // no field, while another shard count does.
  const Change changes[] = {
      {[](auto& o) { o.scenarioName = "Short Other.scn"; }, "scenario"},
      {[](auto& o) { o.pluginsDigest = "ffff"; }, "plugins"},
      {[](auto& o) { o.addonDigest = "ffff"; }, "addon"},
      {[](auto& o) {
         o.shard = {3, 5};
       },
       ""},
      {[](auto& o) {
         o.shard = {2, 6};
       },
       "shard count"},
  };
  for (const Change& c : changes) {
    sim::cli::Manifest other = m;
    c.apply(other);
    EXPECT_EQ(sim::cli::differingField(m, other), c.field);
  }
  // A manifest cut off before its plugins line, one with an extra runs line after a complete text,
  // and one with a single field: a partial or padded manifest is refused, not filled in with
  // defaults.
  for (const std::string& bad : {text.substr(0, text.find("plugins")), text + "runs 5\n",
                                 std::string("scenario 00aa x\n")}) {
    EXPECT_THROW(sim::cli::parseManifest(bad, "sweep.txt"), sim::HostError) << bad;
  }
}
