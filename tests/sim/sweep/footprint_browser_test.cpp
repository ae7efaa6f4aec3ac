// footprint.svg in a real browser: where the vessels land on the same spots, every vessel's
// colour still shows, its rings and its ellipse.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sim/outputs/svg_chart.h"
#include "sim/sweep/footprint_chart.h"
#include "tests/sim/replay/browser_shot.h"
#include "tests/support/scratch_files.h"

namespace {

// Builds a summary of three vessels with identical landings and speeds, writes its chart to a
// scratch file, opens that at 1000 by 560 and counts, vessel by vessel, the pixels near its series
// colour. Because the landings coincide, marks of one size would cover each other and the count of
// a covered colour would fall. The colours come from the chart's own palette as "#rrggbb" and are
// split into numbers here, past the leading sign: "#1f77b4" gives 31, 119, 180.
test::Rgb rgbOf(std::string_view hex) {
  return {std::stoi(std::string(hex.substr(1, 2)), nullptr, 16),
          std::stoi(std::string(hex.substr(3, 2)), nullptr, 16),
          std::stoi(std::string(hex.substr(5, 2)), nullptr, 16)};
}

TEST(FootprintInABrowser, EveryVesselShowsWhereAllLandTogether) {
  constexpr int colourTolerance = 30;
  constexpr long seen_px = 150;
  sim::cli::SweepSummary summary;
  summary.runs = 200;
  for (const char* name : {"Nerova", "NerovaDoor", "NerovaShield"}) {
    sim::cli::VesselSummary v;
    v.name = name;
    std::vector<double> east, north, speeds;
    for (int i = 0; i < 200; ++i) {  // the same spots for every vessel
      east.push_back(40 * std::sin(i * 0.7) + i * 0.1);
      north.push_back(15 * std::cos(i * 1.3));
      speeds.push_back(18 + 0.01 * i);
      v.east_m.push_back(east.back());
      v.north_m.push_back(north.back());
      v.speeds_m_s.push_back(speeds.back());
    }
    v.speed = sim::cli::spreadOf(speeds);
    v.landing = sim::cli::ellipseOf(east, north);
    summary.vessels.push_back(std::move(v));
  }
  test::ScratchDir dir;
  const auto file = dir / "footprint.svg";
  test::writeFile(file, sim::cli::footprintSvg(summary, "together"));
  const test::PageView view = test::openPage(file, "", 1000, 560);
  // The index k picks both the vessel and its colour, so the chart has to colour vessels in the
  // order they stand in the summary.
  for (std::size_t k = 0; k < summary.vessels.size(); ++k) {
    SCOPED_TRACE(summary.vessels[k].name);
    const test::Blob blob =
        test::blobOf(view.image, rgbOf(sim::cli::svg::seriesColour(k)), colourTolerance);
    EXPECT_GE(blob.count, seen_px);
  }
}

}  // namespace
