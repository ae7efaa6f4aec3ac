/*
 * Draws two panels of horizontal bars side by side from a sweep's summary. sensitivitySvg() sizes
 * the page, splits each driver into a speed bar and a distance bar, and hands each list to
 * drawPanel(), which filters and sorts its own copy. The same driver can therefore stand in
 * different rows of the two panels.
 */
#include "sim/sweep/sensitivity_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "sim/outputs/svg_chart.h"

namespace sim::cli {
namespace {

// The widths add up by hand: 10 + 480 + 20 + 480 leaves a margin of 10 on the right.
constexpr double width_px = 1000;
constexpr double panelWidth_px = 480, panelGap_px = 20, left_px = 10;
constexpr double labelWidth_px = 130, valueWidth_px = 110;
constexpr double top_px = 76, row_px = 34, bar_px = 20, bottom_px = 56;
constexpr const char* axisStyle = "stroke:#333;stroke-width:1";
constexpr const char* gridStyle = "stroke:#ddd;stroke-width:1";
constexpr const char* labelStyle = "font:12px sans-serif;fill:#333";
constexpr const char* headStyle = "font:bold 13px sans-serif;fill:#111";
constexpr const char* titleStyle = "font:bold 15px sans-serif;fill:#111";
constexpr const char* positiveFill = "fill:#3b6fb6";  // more of the draw, more of the outcome
constexpr const char* negativeFill = "fill:#d9822b";

struct Bar {
  std::string name;
  double rho;
};

// The share is the square of the correlation: -0.62 gives "-0.62 (38%)".
std::string valueText(double rho) {
  char text[48];
  std::snprintf(text, sizeof text, "%+.2f (%.0f%%)", rho, 100 * rho * rho);
  return text;
}

void drawPanel(svg::Document& doc, double x0, const std::string& heading, std::vector<Bar> bars) {
  // NaN marks a correlation that has no value. It must go before the sort, whose comparison is no
  // valid ordering with NaN in it; the stable sort then keeps equal bars in the summary's order.
  std::erase_if(bars, [](const Bar& b) { return std::isnan(b.rho); });
  std::stable_sort(bars.begin(), bars.end(),
                   [](const Bar& a, const Bar& b) { return std::abs(a.rho) > std::abs(b.rho); });
  doc.text({x0, top_px - 34}, heading, headStyle);
  const double barLeft = x0 + labelWidth_px;
  // Bars grow between the name and value columns: in the left panel 0 lies at 140 px and 1 at 380
  // px.
  const svg::LinearScale scale{0, 1, barLeft, x0 + panelWidth_px - valueWidth_px};
  // An empty panel keeps one row of height for its "nothing dispersed" text.
  const double axisBottom = top_px + std::max<double>(1, static_cast<double>(bars.size())) * row_px;
  for (const double t : {0.0, 0.25, 0.5, 0.75, 1.0}) {
    doc.line({scale(t), top_px - 8}, {scale(t), axisBottom}, t == 0 ? axisStyle : gridStyle);
    doc.text({scale(t), axisBottom + 16}, svg::label(t), labelStyle, "middle");
  }
  doc.text({scale(0.5), axisBottom + 34},
           "|rank correlation|: blue positive, orange negative; (share of the spread)", labelStyle,
           "middle");
  if (bars.empty()) doc.text({barLeft + 8, top_px + row_px / 2}, "nothing dispersed", labelStyle);
  for (std::size_t i = 0; i < bars.size(); ++i) {
    const double y = top_px + static_cast<double>(i) * row_px + (row_px - bar_px) / 2;
    doc.text({barLeft - 8, y + bar_px - 6}, bars[i].name, labelStyle, "end");
    const double length = scale(std::min(1.0, std::abs(bars[i].rho))) - scale(0);
    // At least a pixel wide, so that a correlation of 0 still shows as a bar.
    doc.rect(barLeft, y, std::max(1.0, length), bar_px,
             bars[i].rho >= 0 ? positiveFill : negativeFill);
    doc.text({barLeft + length + 6, y + bar_px - 6}, valueText(bars[i].rho), labelStyle);
  }
}

}  // namespace

std::string sensitivitySvg(const SweepSummary& summary, const std::string& title) {
  // Counts all drivers, also those a panel later drops as NaN, so the page is tall enough for
  // either panel. Three drivers give 76 + 3 * 34 + 56 = 234 px.
  const double rows = std::max<double>(1, static_cast<double>(summary.drivers.size()));
  const double height_px = top_px + rows * row_px + bottom_px;
  svg::Document doc(width_px, height_px);
  doc.rect(0, 0, width_px, height_px, "fill:#fff");
  doc.text({left_px, 22}, title, titleStyle);
  std::vector<Bar> speed, distance;
  for (const Driver& d : summary.drivers) {
    speed.push_back({d.quantity, d.speedRho});
    distance.push_back({d.quantity, d.distanceRho});
  }
  const std::string capsule = summary.vessels.empty() ? "capsule" : summary.vessels.front().name;
  drawPanel(doc, left_px, capsule + ": total touchdown speed", speed);
  drawPanel(doc, left_px + panelWidth_px + panelGap_px, capsule + ": landing distance", distance);
  return doc.finish();
}

}  // namespace sim::cli
