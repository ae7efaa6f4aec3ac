#include "sim/sweep/footprint_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "sim/outputs/svg_chart.h"

namespace sim::cli {
namespace {

constexpr double width_px = 1000, height_px = 576;
constexpr double mapLeft_px = 70, mapTop_px = 60, mapSize_px = 440;
constexpr double histLeft_px = 600, histTop_px = 60, histWidth_px = 360, histHeight_px = 440;
constexpr double ellipseSigmas = 3;
constexpr int ellipseSegments = 96;
constexpr double ellipseDash_px = 7;
constexpr int histogramBins = 30;
constexpr double marginShare = 0.08;  // of the span, around what is drawn
// Landing points: rings of a size per vessel; past this many a vessel's points are drawn as a
// density of squares.
constexpr double markerRadius_px0 = 1.8, markerRadiusStep_px = 1.4;
constexpr std::size_t markerSizes = 3;
constexpr double legendRingGrowth_px = 1.5;  // the legend's rings, a little larger
constexpr std::size_t densityAbove = 10000;
constexpr double densityCell_px = 4;
constexpr double densityLightest = 0.15, densityOpacity = 0.75;
constexpr int histogramTicks = 8;
constexpr const char* axisStyle = "stroke:#333;stroke-width:1";
constexpr const char* gridStyle = "stroke:#ddd;stroke-width:1";
constexpr const char* labelStyle = "font:12px sans-serif;fill:#333";
constexpr const char* titleStyle = "font:bold 15px sans-serif;fill:#111";

struct Box {
  double loE = INFINITY, hiE = -INFINITY, loN = INFINITY, hiN = -INFINITY;
  void add(double e, double n) {
    loE = std::min(loE, e), hiE = std::max(hiE, e), loN = std::min(loN, n), hiN = std::max(hiN, n);
  }
};

std::vector<std::pair<double, double>> ellipsePoints(const LandingEllipse& e) {
  std::vector<std::pair<double, double>> points;
  const double turn = e.orientation_deg * std::numbers::pi / 180;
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

MapScale mapScale(const SweepSummary& summary) {
  Box box;
  for (const VesselSummary& s : summary.vessels) {
    for (std::size_t i = 0; i < s.east_m.size(); ++i) box.add(s.east_m[i], s.north_m[i]);
    if (s.landing.count > 1)
      for (const auto& [e, n] : ellipsePoints(s.landing)) box.add(e, n);
  }
  if (!(box.loE <= box.hiE)) box = {-1, 1, -1, 1};
  const double span = std::max({box.hiE - box.loE, box.hiN - box.loN, 2.0}) * (1 + 2 * marginShare);
  const double midE = 0.5 * (box.loE + box.hiE), midN = 0.5 * (box.loN + box.hiN);
  return {{midE - span / 2, midE + span / 2, mapLeft_px, mapLeft_px + mapSize_px},
          {midN - span / 2, midN + span / 2, mapTop_px + mapSize_px, mapTop_px}};
}

// A 3-sigma ellipse with a cross at its centre, on a white halo that keeps it readable over
// the points. With several vessels each ellipse is dashed, its dashes in the gaps of the
// others', so that ellipses lying on one another (the shield's under the capsule's) all show.
struct EllipseLines {
  std::vector<svg::Point> outline;
  svg::Point centre;
};

EllipseLines ellipseLines(const MapScale& scale, const LandingEllipse& e) {
  EllipseLines lines;
  for (const auto& [east, north] : ellipsePoints(e))
    lines.outline.push_back({scale.east(east), scale.north(north)});
  lines.centre = {scale.east(e.centreEast_m), scale.north(e.centreNorth_m)};
  return lines;
}

void drawEllipseLines(svg::Document& doc, const EllipseLines& lines, const std::string& style) {
  const svg::Point c = lines.centre;
  doc.polyline(lines.outline, style);
  doc.line({c.x - 6, c.y}, {c.x + 6, c.y}, style);
  doc.line({c.x, c.y - 6}, {c.x, c.y + 6}, style);
}

void drawEllipses(svg::Document& doc, const MapScale& scale, const SweepSummary& summary,
                  const std::vector<std::size_t>& order) {
  const std::size_t vessels = summary.vessels.size();
  for (const std::size_t k : order)
    if (summary.vessels[k].landing.count >= 2)
      drawEllipseLines(doc, ellipseLines(scale, summary.vessels[k].landing),
                       "stroke:#fff;stroke-width:4.5");
  for (const std::size_t k : order) {
    if (summary.vessels[k].landing.count < 2) continue;
    std::string style = "stroke:" + std::string(svg::seriesColour(k)) + ";stroke-width:2";
    if (vessels > 1)
      style += ";stroke-dasharray:" + svg::px(ellipseDash_px) + "," +
               svg::px(ellipseDash_px * static_cast<double>(vessels - 1)) +
               ";stroke-dashoffset:" + svg::px(-ellipseDash_px * static_cast<double>(k));
    drawEllipseLines(doc, ellipseLines(scale, summary.vessels[k].landing), style);
  }
}

// Vessels whose landings spread widest first, so that a tight cluster (a density, an ellipse)
// lies on top of a wide one; among equals, the first vessel (the capsule) last.
std::vector<std::size_t> drawingOrder(const SweepSummary& summary) {
  const auto area = [&](std::size_t k) {
    const LandingEllipse& e = summary.vessels[k].landing;
    const double a = e.major_m * e.minor_m;
    return std::isfinite(a) ? a : INFINITY;
  };
  std::vector<std::size_t> order;
  for (std::size_t k = summary.vessels.size(); k-- > 0;) order.push_back(k);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return area(a) > area(b); });
  return order;
}

double markerRadius_px(std::size_t vessel) {
  return markerRadius_px0 + markerRadiusStep_px * static_cast<double>(vessel % markerSizes);
}

void drawPoints(svg::Document& doc, const MapScale& scale, const VesselSummary& s, std::size_t k) {
  const std::string style = "fill:none;stroke:" + std::string(svg::seriesColour(k)) +
                            ";stroke-width:1.1;stroke-opacity:0.75";
  doc.raw("<g class=\"points\" data-vessel=\"" + svg::escape(s.name) + "\">\n");
  for (std::size_t i = 0; i < s.east_m.size(); ++i)
    doc.circle({scale.east(s.east_m[i]), scale.north(s.north_m[i])}, markerRadius_px(k), style);
  doc.raw("</g>\n");
}

// Many runs: how many land in each small square of the map, the square's shade growing with
// the logarithm of the count, so that the file's size depends on the map, not on the runs.
void drawDensity(svg::Document& doc, const MapScale& scale, const VesselSummary& s, std::size_t k) {
  const int cells = static_cast<int>(mapSize_px / densityCell_px);
  std::vector<std::size_t> counts(static_cast<std::size_t>(cells * cells), 0);
  for (std::size_t i = 0; i < s.east_m.size(); ++i) {
    const double x = (scale.east(s.east_m[i]) - mapLeft_px) / densityCell_px;
    const double y = (scale.north(s.north_m[i]) - mapTop_px) / densityCell_px;
    if (!(x >= 0 && x < cells && y >= 0 && y < cells)) continue;
    ++counts[static_cast<std::size_t>(static_cast<int>(y) * cells + static_cast<int>(x))];
  }
  const double most = static_cast<double>(*std::max_element(counts.begin(), counts.end()));
  const std::string fill = "fill:" + std::string(svg::seriesColour(k));
  doc.raw("<g class=\"density\" data-vessel=\"" + svg::escape(s.name) + "\">\n");
  for (int cy = 0; cy < cells; ++cy)
    for (int cx = 0; cx < cells; ++cx) {
      const std::size_t n = counts[static_cast<std::size_t>(cy * cells + cx)];
      if (n == 0) continue;
      const double shade = densityLightest + (1 - densityLightest) *
                                                 std::log1p(static_cast<double>(n)) /
                                                 std::log1p(most);
      doc.rect(mapLeft_px + cx * densityCell_px, mapTop_px + cy * densityCell_px, densityCell_px,
               densityCell_px, fill + ";fill-opacity:" + svg::px(densityOpacity * shade));
    }
  doc.raw("</g>\n");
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
  const bool density =
      std::any_of(summary.vessels.begin(), summary.vessels.end(),
                  [](const VesselSummary& v) { return v.east_m.size() > densityAbove; });
  doc.text({mapLeft_px + mapSize_px / 2, bottom + 36},
           "east of the undispersed capsule landing, m; lines: 3σ ellipses and their centres",
           labelStyle, "middle");
  if (density)
    doc.text({mapLeft_px + mapSize_px / 2, bottom + 52},
             "squares: landings per 4 px square, the darker the more (logarithmic)", labelStyle,
             "middle");
  doc.text({mapLeft_px - 52, mapTop_px + mapSize_px / 2}, "north, m", labelStyle, "middle",
           "transform=\"rotate(-90 " + svg::px(mapLeft_px - 52) + " " +
               svg::px(mapTop_px + mapSize_px / 2) + ")\"");
  // Every ellipse over every point; each vessel's markers are rings of their own size, so that
  // one vessel's points do not hide another's where they land together.
  // Densities first, the widest spread below; then the rings, the largest below, so that
  // rings landing on one spot nest and all show.
  for (const std::size_t k : drawingOrder(summary))
    if (summary.vessels[k].east_m.size() > densityAbove)
      drawDensity(doc, scale, summary.vessels[k], k);
  for (std::size_t k = summary.vessels.size(); k-- > 0;)
    if (summary.vessels[k].east_m.size() <= densityAbove)
      drawPoints(doc, scale, summary.vessels[k], k);
  drawEllipses(doc, scale, summary, drawingOrder(summary));
}

void drawLegend(svg::Document& doc, const SweepSummary& summary) {
  double x = mapLeft_px;
  for (std::size_t v = 0; v < summary.vessels.size(); ++v) {
    const VesselSummary& s = summary.vessels[v];
    const std::string colour(svg::seriesColour(v));
    if (s.east_m.size() > densityAbove)
      doc.rect(x + 1, mapTop_px - 18, 8, 8, "fill:" + colour + ";fill-opacity:0.75");
    else
      doc.circle({x + 5, mapTop_px - 14}, markerRadius_px(v) + legendRingGrowth_px,
                 "fill:none;stroke-width:1.5;stroke:" + colour);
    const std::string text = s.name + " (" + std::to_string(s.east_m.size()) + ")";
    doc.text({x + 14, mapTop_px - 10}, text, labelStyle);
    x += 24 + 7 * static_cast<double>(text.size());
  }
}

// A statistic as a dashed vertical line across the histogram, labelled at its top.
void drawMarker(svg::Document& doc, const svg::LinearScale& x, double value, const char* name,
                double labelRow, const char* colour) {
  if (!std::isfinite(value)) return;
  const double px = x(value);
  doc.raw("<g class=\"statistic\" data-name=\"" + std::string(name) + "\" data-value=\"" +
          svg::label(value) + "\">\n");
  doc.line({px, histTop_px}, {px, histTop_px + histHeight_px},
           "stroke:" + std::string(colour) + ";stroke-width:1.5;stroke-dasharray:5,3");
  char text[64];
  std::snprintf(text, sizeof text, "%s %.2f m/s", name, value);
  const bool left = px > histLeft_px + histWidth_px * 0.7;
  doc.text({left ? px - 4 : px + 4, histTop_px + 14 + labelRow * 15}, text,
           "font:12px sans-serif;fill:" + std::string(colour), left ? "end" : "start");
  doc.raw("</g>\n");
}

void drawHistogram(svg::Document& doc, const SweepSummary& summary) {
  const double bottom = histTop_px + histHeight_px;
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
  if (hi - lo < 1e-6) lo -= 0.5, hi += 0.5;
  const double binWidth = (hi - lo) / histogramBins;
  std::vector<std::size_t> counts(histogramBins, 0);
  for (const double v : speeds)
    ++counts[std::min<std::size_t>(histogramBins - 1,
                                   static_cast<std::size_t>((v - lo) / binWidth))];
  const double most = static_cast<double>(*std::max_element(counts.begin(), counts.end()));
  const svg::LinearScale x{lo, hi, histLeft_px, histLeft_px + histWidth_px};
  const svg::LinearScale y{0, most * 1.05, bottom, histTop_px};
  for (const double t : svg::niceTicks(0, most * 1.05, 5)) {
    doc.line({histLeft_px, y(t)}, {histLeft_px + histWidth_px, y(t)}, gridStyle);
    doc.text({histLeft_px - 6, y(t) + 4}, svg::label(t), labelStyle, "end");
  }
  for (int b = 0; b < histogramBins; ++b) {
    const double top = y(static_cast<double>(counts[b]));
    doc.rect(x(lo + b * binWidth) + 0.5, top, std::max(0.0, x(lo + binWidth) - x(lo) - 1),
             bottom - top, "fill:" + std::string(svg::seriesColour(0)) + ";fill-opacity:0.8");
  }
  for (const double t : svg::niceTicks(lo, hi, histogramTicks)) {
    doc.line({x(t), bottom}, {x(t), bottom + 4}, axisStyle);
    doc.text({x(t), bottom + 16}, svg::label(t), labelStyle, "middle");
  }
  const Spread1d& spread = summary.vessels.front().speed;
  drawMarker(doc, x, spread.mean, "mean", 0, "#222");
  drawMarker(doc, x, spread.p99, "p99", 1, "#c0392b");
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
