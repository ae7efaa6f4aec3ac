// footprint.svg from sweep summaries made for the occasion: rings of a size per vessel for a
// few runs, a density of squares for many (the file's size bounded by the map, not the runs),
// and the histogram's ticks with its mean and 99th-percentile lines.
#include "sim/sweep/footprint_chart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <set>

#include "tests/sim/outputs/xml_check.h"

namespace {

using sim::cli::SweepSummary;
using sim::cli::VesselSummary;

// `runs` landings of each named vessel, scattered about its own spot, with touchdown speeds
// spread about 18 m/s.
SweepSummary summaryOf(std::size_t runs, const std::vector<std::string>& names) {
  std::mt19937_64 random(7);
  std::normal_distribution<double> spread(0, 1);
  SweepSummary summary;
  summary.runs = runs;
  for (std::size_t k = 0; k < names.size(); ++k) {
    VesselSummary v;
    v.name = names[k];
    std::vector<double> east, north, speeds;
    for (std::size_t i = 0; i < runs; ++i) {
      east.push_back(30 * spread(random) + 5.0 * static_cast<double>(k));
      north.push_back(12 * spread(random));
      speeds.push_back(18 + 0.6 * spread(random));
      v.east_m.push_back(east.back());
      v.north_m.push_back(north.back());
      v.speeds_m_s.push_back(speeds.back());
    }
    v.speed = sim::cli::spreadOf(speeds);
    v.landing = sim::cli::ellipseOf(east, north);
    summary.vessels.push_back(std::move(v));
  }
  return summary;
}

const std::vector<std::string> threeVessels = {"Nerova", "NerovaDoor", "NerovaShield"};

std::vector<test::XmlElement> parsed(const std::string& svg) {
  return test::XmlReader::read(svg);
}

std::string attribute(const test::XmlElement& e, const char* name) {
  const auto found = e.attributes.find(name);
  return found == e.attributes.end() ? "" : found->second;
}

// Each group class ("points", "density") and the vessels it is drawn for.
std::map<std::string, std::set<std::string>> groupsByClass(
    const std::vector<test::XmlElement>& all) {
  std::map<std::string, std::set<std::string>> out;
  for (const auto& e : all)
    if (e.name == "g" && e.attributes.contains("class"))
      out[attribute(e, "class")].insert(attribute(e, "data-vessel"));
  return out;
}

TEST(Footprint, AFewRunsAreRingsOfASizePerVessel) {
  const auto all = parsed(sim::cli::footprintSvg(summaryOf(300, threeVessels), "few"));
  const auto groups = groupsByClass(all);
  EXPECT_EQ(groups.at("points"), (std::set<std::string>(threeVessels.begin(), threeVessels.end())));
  EXPECT_FALSE(groups.contains("density"));
  std::map<std::string, std::set<std::string>> radii;  // vessel -> ring radii
  for (const auto& e : all)
    if (e.name == "g" && attribute(e, "class") == "points")
      for (const std::size_t child : e.children) {
        EXPECT_EQ(attribute(all[child], "style").rfind("fill:none", 0), 0u) << "a ring, not a dot";
        radii[attribute(e, "data-vessel")].insert(attribute(all[child], "r"));
      }
  std::set<std::string> distinct;
  for (const auto& [vessel, r] : radii) {
    EXPECT_EQ(r.size(), 1u) << vessel;
    distinct.insert(*r.begin());
  }
  EXPECT_EQ(distinct.size(), 3u) << "one size per vessel";
}

// A million runs of three vessels: a density, and a file that stays small (points would take
// some 180 MB).
TEST(Footprint, AMillionRunsAreADensityInAFewHundredKilobytes) {
  constexpr std::size_t fileBudget_bytes = 2'000'000;
  const std::string svg = sim::cli::footprintSvg(summaryOf(1'000'000, threeVessels), "many");
  EXPECT_LT(svg.size(), fileBudget_bytes);
  const auto groups = groupsByClass(parsed(svg));
  EXPECT_EQ(groups.at("density").size(), 3u);
  EXPECT_FALSE(groups.contains("points"));
}

// The touchdown speeds' histogram: enough labelled ticks, and dashed lines at the mean and the
// 99th percentile, each where its value lies on the axis.
TEST(Footprint, HistogramMarksTheMeanAndThe99thPercentile) {
  const SweepSummary summary = summaryOf(2000, threeVessels);
  const auto all = parsed(sim::cli::footprintSvg(summary, "stats"));
  std::map<std::string, double> lineX;
  for (const auto& e : all)
    if (e.name == "g" && attribute(e, "class") == "statistic")
      lineX[attribute(e, "data-name")] = std::stod(attribute(all[e.children.front()], "x1"));
  ASSERT_EQ(lineX.size(), 2u);
  EXPECT_LT(lineX.at("mean"), lineX.at("p99"));
  // Tick labels under the histogram (right of the map): numbers, at least six of them.
  std::vector<std::pair<double, double>> ticks;  // x, value
  for (const auto& e : all)
    if (e.name == "text" && std::stod(attribute(e, "x")) > 560 &&
        attribute(e, "text-anchor") == "middle") {
      char* end = nullptr;
      const double value = std::strtod(e.text.c_str(), &end);
      if (end != e.text.c_str() && *end == '\0')
        ticks.emplace_back(std::stod(attribute(e, "x")), value);
    }
  ASSERT_GE(ticks.size(), 6u);
  // The axis from two ticks; the lines where their values fall on it.
  const auto [x0, v0] = ticks.front();
  const auto [x1, v1] = ticks.back();
  const auto at = [&](double v) { return x0 + (v - v0) / (v1 - v0) * (x1 - x0); };
  EXPECT_NEAR(lineX.at("mean"), at(summary.vessels.front().speed.mean), 0.5);
  EXPECT_NEAR(lineX.at("p99"), at(summary.vessels.front().speed.p99), 0.5);
}

}  // namespace
