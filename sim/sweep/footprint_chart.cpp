/*
 * Draws a sweep summary as one SVG text, with a map of landing points on the left and a histogram
 * of touchdown speeds on the right. All drawing goes to a single document, and SVG paints later
 * shapes over earlier ones, so the order of the calls decides what stays visible. The map first
 * gathers points and ellipse outlines into a box, derives its metres-to-pixels scale from that,
 * then draws through the scale. A vessel's index picks its colour in the points, ellipse and
 * legend alike.
 */
#include "sim/sweep/footprint_chart.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "sim/outputs/svg_chart.h"

namespace sim::cli {
namespace {

constexpr double width_px = 1000, height_px = 560;
constexpr double mapLeft_px = 70, mapTop_px = 60, mapSize_px = 440;
constexpr double histLeft_px = 600, histTop_px = 60, histWidth_px = 360, histHeight_px = 440;
constexpr double ellipseSigmas = 3;
constexpr int ellipseSegments = 96;
constexpr int histogramBins = 30;
constexpr double marginShare = 0.08;  // of the span, around what is drawn
constexpr const char* axisStyle = "stroke:#333;stroke-width:1";
constexpr const char* gridStyle = "stroke:#ddd;stroke-width:1";
constexpr const char* labelStyle = "font:12px sans-serif;fill:#333";
constexpr const char* titleStyle = "font:bold 15px sans-serif;fill:#111";

// Starts inside out, so the first point sets all four sides and an untouched box shows as loE >
// hiE. A NaN coordinate fails the comparisons in min and max and leaves the box as it was.
struct Box {
  double loE = INFINITY, hiE = -INFINITY, loN = INFINITY, hiN = -INFINITY;
  void add(double e, double n) {
    loE = std::min(loE, e), hiE = std::max(hiE, e), loN = std::min(loN, n), hiN = std::max(hiN, n);
  }
};

// Goes round an ellipse lying along the axes, then turns each point counterclockwise from east by
// orientation_deg and shifts it to the centre. With major_m 100, minor_m 50 and orientation 90,
// the first point has u = 300 and v = 0, which lands 300 m north of the centre.
std::vector<std::pair<double, double>> ellipsePoints(const LandingEllipse& e) {
  std::vector<std::pair<double, double>> points;
  const double turn = e.orientation_deg * std::numbers::pi / 180;
  // The end is included, so the last of the 97 points falls back on the first and closes the
  // outline.
  for (int i = 0; i <= ellipseSegments; ++i) {
    const double a = 2 * std::numbers::pi * i / ellipseSegments;
    const double u = ellipseSigmas * e.major_m * std::cos(a);
    const double v = ellipseSigmas * e.minor_m * std::sin(a);
    points.emplace_back(e.centreEast_m + u * std::cos(turn) - v * std::sin(turn),
                        e.centreNorth_m + u * std::sin(turn) + v * std::cos(turn));
  }
  return points;
}

// A square map: one metre is as long east as north.
struct MapScale {
  svg::LinearScale east, north;
};

// Points from -100 to 300 m east and 0 to 200 m north have a larger side of 400 m, which gives a
// span of 400 * 1.16 = 464 m and both axes running from -132 to 332.
MapScale mapScale(const SweepSummary& summary) {
  Box box;
  for (const VesselSummary& s : summary.vessels) {
    for (std::size_t i = 0; i < s.east_m.size(); ++i) box.add(s.east_m[i], s.north_m[i]);
    // The same limit as in drawEllipse: an ellipse that is not drawn must not stretch the map.
    if (s.landing.count > 1)
      for (const auto& [e, n] : ellipsePoints(s.landing)) box.add(e, n);
  }
  // No point was added, so a box of 2 m around the origin keeps the infinities out of the scale.
  if (!(box.loE <= box.hiE)) box = {-1, 1, -1, 1};
  const double span = std::max({box.hiE - box.loE, box.hiN - box.loN, 2.0}) * (1 + 2 * marginShare);
  const double midE = 0.5 * (box.loE + box.hiE), midN = 0.5 * (box.loN + box.hiN);
  // SVG's y grows downwards, so the north scale runs from the bottom edge to the top.
  return {{midE - span / 2, midE + span / 2, mapLeft_px, mapLeft_px + mapSize_px},
          {midN - span / 2, midN + span / 2, mapTop_px + mapSize_px, mapTop_px}};
}

// A 3-sigma ellipse with a cross at its centre, on a white halo that keeps it readable over
// the points.
void drawEllipse(svg::Document& doc, const MapScale& scale, const LandingEllipse& e,
                 std::size_t colourIndex) {
  if (e.count < 2) return;
  std::vector<svg::Point> outline;
  for (const auto& [east, north] : ellipsePoints(e))
    outline.push_back({scale.east(east), scale.north(north)});
  const svg::Point c{scale.east(e.centreEast_m), scale.north(e.centreNorth_m)};
  const std::string colour(svg::seriesColour(colourIndex));
  // White goes first and wider: 4.5 px under 2 px leaves a rim of 1.25 px on each side.
  for (const std::string& style :
       {std::string("stroke:#fff;stroke-width:4.5"), "stroke:" + colour + ";stroke-width:2"}) {
    doc.polyline(outline, style);
    doc.line({c.x - 6, c.y}, {c.x + 6, c.y}, style);
    doc.line({c.x, c.y - 6}, {c.x, c.y + 6}, style);
  }
}

void drawMap(svg::Document& doc, const SweepSummary& summary) {
  const MapScale scale = mapScale(summary);
  const double bottom = mapTop_px + mapSize_px, right = mapLeft_px + mapSize_px;
  for (const double t : svg::niceTicks(scale.east.lo, scale.east.hi, 6)) {
    doc.line({scale.east(t), mapTop_px}, {scale.east(t), bottom}, gridStyle);
    doc.text({scale.east(t), bottom + 16}, svg::label(t), labelStyle, "middle");
  }
  for (const double t : svg::niceTicks(scale.north.lo, scale.north.hi, 6)) {
    doc.line({mapLeft_px, scale.north(t)}, {right, scale.north(t)}, gridStyle);
    doc.text({mapLeft_px - 6, scale.north(t) + 4}, svg::label(t), labelStyle, "end");
  }
  doc.rect(mapLeft_px, mapTop_px, mapSize_px, mapSize_px, "fill:none;stroke:#333;stroke-width:1");
  doc.text({mapLeft_px + mapSize_px / 2, bottom + 36},
           "east of the undispersed capsule landing, m; lines: 3σ ellipses and their centres",
           labelStyle, "middle");
  doc.text({mapLeft_px - 52, mapTop_px + mapSize_px / 2}, "north, m", labelStyle, "middle",
           "transform=\"rotate(-90 " + svg::px(mapLeft_px - 52) + " " +
               svg::px(mapTop_px + mapSize_px / 2) + ")\"");
  // The first vessel (the capsule) drawn last, on top; every ellipse over every point.
  const std::size_t count = summary.vessels.size();
  for (std::size_t k = count; k-- > 0;) {
    const VesselSummary& s = summary.vessels[k];
    const std::string style =
        "fill:" + std::string(svg::seriesColour(k)) + ";fill-opacity:0.45;stroke:none";
    for (std::size_t i = 0; i < s.east_m.size(); ++i)
      doc.circle({scale.east(s.east_m[i]), scale.north(s.north_m[i])}, 1.8, style);
  }
  for (std::size_t k = count; k-- > 0;) drawEllipse(doc, scale, summary.vessels[k].landing, k);
}

void drawLegend(svg::Document& doc, const SweepSummary& summary) {
  double x = mapLeft_px;
  for (std::size_t v = 0; v < summary.vessels.size(); ++v) {
    const VesselSummary& s = summary.vessels[v];
    doc.circle({x + 5, mapTop_px - 14}, 5, "fill:" + std::string(svg::seriesColour(v)));
    const std::string text = s.name + " (" + std::to_string(s.east_m.size()) + ")";
    doc.text({x + 14, mapTop_px - 10}, text, labelStyle);
    // Text width is estimated at 7 px a character: "capsule (40)" has 12, so the next entry starts
    // 24 + 84 = 108 px further right.
    x += 24 + 7 * static_cast<double>(text.size());
  }
}

void drawHistogram(svg::Document& doc, const SweepSummary& summary) {
  const double bottom = histTop_px + histHeight_px;
  // Speeds that are not finite are left out: an infinity would make the bins infinitely wide, and
  // a NaN has no bin.
  std::vector<double> speeds;
  if (!summary.vessels.empty())
    for (const double v : summary.vessels.front().speeds_m_s)
      if (std::isfinite(v)) speeds.push_back(v);
  const std::string name = summary.vessels.empty() ? "capsule" : summary.vessels.front().name;
  doc.text({histLeft_px, histTop_px - 10}, name + ": total speed at touchdown", labelStyle);
  doc.text({histLeft_px + histWidth_px / 2, bottom + 36}, "touchdown speed, m/s", labelStyle,
           "middle");
  doc.line({histLeft_px, bottom}, {histLeft_px + histWidth_px, bottom}, axisStyle);
  doc.line({histLeft_px, histTop_px}, {histLeft_px, bottom}, axisStyle);
  if (speeds.empty()) return;
  double lo = *std::min_element(speeds.begin(), speeds.end());
  double hi = *std::max_element(speeds.begin(), speeds.end());
  // Equal speeds would give bins of zero width and a division by zero; when all are 8 m/s the
  // range becomes 7.5 to 8.5.
  if (hi - lo < 1e-6) lo -= 0.5, hi += 0.5;
  const double binWidth = (hi - lo) / histogramBins;
  std::vector<std::size_t> counts(histogramBins, 0);
  // The highest speed divides to about 30, one past the last bin, so it is clamped into bin 29.
  for (const double v : speeds)
    ++counts[std::min<std::size_t>(histogramBins - 1,
                                   static_cast<std::size_t>((v - lo) / binWidth))];
  const double most = static_cast<double>(*std::max_element(counts.begin(), counts.end()));
  const svg::LinearScale x{lo, hi, histLeft_px, histLeft_px + histWidth_px};
  // At least one speed was counted, so most is 1 or more and the scale has a height; the extra 5 %
  // keeps the tallest bar below the top.
  const svg::LinearScale y{0, most * 1.05, bottom, histTop_px};
  for (const double t : svg::niceTicks(0, most * 1.05, 5)) {
    doc.line({histLeft_px, y(t)}, {histLeft_px + histWidth_px, y(t)}, gridStyle);
    doc.text({histLeft_px - 6, y(t) + 4}, svg::label(t), labelStyle, "end");
  }
  for (int b = 0; b < histogramBins; ++b) {
    const double top = y(static_cast<double>(counts[b]));
    // A bin is 360 / 30 = 12 px wide; the bar takes 11 of them, starting half a pixel in, which
    // leaves a gap of 1 px between neighbours.
    doc.rect(x(lo + b * binWidth) + 0.5, top, std::max(0.0, x(lo + binWidth) - x(lo) - 1),
             bottom - top, "fill:" + std::string(svg::seriesColour(0)) + ";fill-opacity:0.8");
  }
  for (const double t : svg::niceTicks(lo, hi, 6)) {
    doc.line({x(t), bottom}, {x(t), bottom + 4}, axisStyle);
    doc.text({x(t), bottom + 16}, svg::label(t), labelStyle, "middle");
  }
  doc.text({histLeft_px - 44, histTop_px + histHeight_px / 2}, "runs", labelStyle, "middle",
           "transform=\"rotate(-90 " + svg::px(histLeft_px - 44) + " " +
               svg::px(histTop_px + histHeight_px / 2) + ")\"");
}

}  // namespace

std::string footprintSvg(const SweepSummary& summary, const std::string& title) {
  svg::Document doc(width_px, height_px);
  doc.rect(0, 0, width_px, height_px, "fill:#fff");
  doc.text({mapLeft_px, 24}, title, titleStyle);
  drawMap(doc, summary);
  drawLegend(doc, summary);
  drawHistogram(doc, summary);
  return doc.finish();
}

}  // namespace sim::cli
