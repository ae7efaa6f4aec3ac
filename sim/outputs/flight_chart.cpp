/*
 * Draws a flight as an SVG page with two stacked panels, altitude and vertical speed, over a
 * shared time axis. The constructor and sample() gather a thinned series per vessel; svg() then
 * does the layout and drawing from those series and the recorder's events. It first finds the
 * value ranges, then the time scale with its close-ups, then places the event labels, since the
 * number of label rows decides where the panels start. Only after that can the value scales be
 * built and the parts drawn, back to front.
 */
#include "sim/outputs/flight_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "sim/flight/planet.h"
#include "sim/outputs/svg_chart.h"
#include "sim/runtime/world_step.h"

namespace sim::cli {
namespace {

using svg::Point;

// Page layout, px.
constexpr double pageWidth_px = 1280;
constexpr double marginLeft_px = 96;
constexpr double marginRight_px = 40;
constexpr double eventBandTop_px = 92;
constexpr double labelRow_px = 16;
constexpr double altitudePanel_px = 360;
constexpr double panelGap_px = 34;
constexpr double speedPanel_px = 240;
constexpr double labelCharWidth_px = 6.6;  // 11 px sans-serif, a little over the average
constexpr double labelGap_px = 10;
constexpr double minTickGap_px = 14;
constexpr double minTimeLabelGap_px = 56;

// Close-ups of the time axis.
constexpr double closeUpAltitude_m = 20;
constexpr double closeUpLead_s = 2;         // before the vessel passes closeUpAltitude_m
constexpr double closeUpTrail_s = 3;        // after its touchdown
constexpr double closeUpNoTouchdown_s = 5;  // after passing closeUpAltitude_m, without one
constexpr double closeUpMergeGap_s = 1;
// Must stay below 1: timeScale() divides by the time left outside the windows.
constexpr double closeUpMaxFraction = 0.25;  // of the flight's time, or no close-ups
// At one half, all close-ups together get as much width as the rest of the flight.
constexpr double closeUpWidthShare = 0.5;    // of the plot's width

constexpr double sameTime_s = 1e-9;
// The finest time between two samples of a series; at the close-ups' scale a few tenths of a
// pixel. It bounds the memory of a flight flown with small steps.
constexpr double chartSampleSpacing_s = 0.01 - 1e-9;

struct Window {
  double start_s = 0, end_s = 0;
};

// left and right are set from the start, while the four vertical positions stay 0 until svg()
// knows the number of label rows.
struct Frame {
  double left = marginLeft_px, right = pageWidth_px - marginRight_px;
  double altTop = 0, altBottom = 0, vsTop = 0, vsBottom = 0;
};

// ---- The time axis ----

std::vector<Window> closeUps(const std::vector<ChartSeries>& series, const EventRecorder& events,
                             double t0, double t1) {
  // A window covers a vessel's final descent through 20 m. One that passes it at 95 s and touches
  // down at 98 s gets 93 s to 101 s, cut to the flight's span.
  std::vector<Window> windows;
  for (const ChartSeries& s : series) {
    const auto& samples = s.samples;
    // Searching from the back finds the last time the vessel was high, so earlier low passes or a
    // climb from the ground do not count.
    auto last = std::find_if(samples.rbegin(), samples.rend(),
                             [](const ChartSample& p) { return p.alt_m >= closeUpAltitude_m; });
    if (last == samples.rend() || last == samples.rbegin()) continue;  // never high, or never low
    const double passed_s = last->t_s;
    const auto touchdown = events.touchdowns().find(s.vessel);
    const double end_s = touchdown != events.touchdowns().end()
                             ? touchdown->second.t_s + closeUpTrail_s
                             : passed_s + closeUpNoTouchdown_s;
    windows.push_back({std::max(t0, passed_s - closeUpLead_s), std::min(t1, end_s)});
  }
  // The merge below compares each window only with the latest merged one, which needs them in
  // order of start.
  std::sort(windows.begin(), windows.end(),
            [](const Window& a, const Window& b) { return a.start_s < b.start_s; });
  std::vector<Window> merged;
  for (const Window& w : windows) {
    // Windows of 93-101 s and 101.5-106 s become one of 93-106 s, as the gap is under a second.
    // The max keeps the longer end when one window lies inside another.
    if (!merged.empty() && w.start_s <= merged.back().end_s + closeUpMergeGap_s)
      merged.back().end_s = std::max(merged.back().end_s, w.end_s);
    else
      merged.push_back(w);
  }
  double total_s = 0;
  for (const Window& w : merged) total_s += w.end_s - w.start_s;
  // Too much close-up time would leave little to magnify, so the axis then stays linear. Eight
  // seconds of close-up need a flight of at least 32 s.
  if (total_s > closeUpMaxFraction * (t1 - t0) || total_s <= 0) return {};
  return merged;
}

// Maps time to x in straight pieces between knots, at one scale inside the windows and another
// outside. The plot is 1144 px wide, so a 10 s window in a 100 s flight gets 572 px, 57.2 px/s,
// and the other 90 s share 572 px at about 6.36 px/s. Windows must be sorted and must not overlap,
// as closeUps() returns them.
svg::PiecewiseScale timeScale(const std::vector<Window>& windows, double t0, double t1,
                              const Frame& frame) {
  const double width = frame.right - frame.left;
  if (windows.empty() || !(t1 > t0))
    return svg::PiecewiseScale({{t0, frame.left}, {t1, frame.right}});
  double zoomed_s = 0;
  for (const Window& w : windows) zoomed_s += w.end_s - w.start_s;
  const double zoomScale = closeUpWidthShare * width / zoomed_s;
  const double plainScale = (1 - closeUpWidthShare) * width / (t1 - t0 - zoomed_s);
  std::vector<svg::PiecewiseScale::Knot> knots{{t0, frame.left}};
  auto advance = [&](double t, double scale) {
    knots.push_back({t, knots.back().x_px + (t - knots.back().t) * scale});
  };
  for (const Window& w : windows) {
    if (w.start_s > knots.back().t) advance(w.start_s, plainScale);
    advance(w.end_s, zoomScale);
  }
  if (t1 > knots.back().t) advance(t1, plainScale);
  knots.back().x_px = frame.right;  // rounding
  return svg::PiecewiseScale(std::move(knots));
}

// Shows as many decimals as the step needs: none from 1 s, one from 0.1 s, two below.
std::string timeLabel(double t, double step) {
  const int decimals = step >= 1 ? 0 : step >= 0.1 ? 1 : 2;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, t);
  const std::string text = buffer;
  // Text made only of zeros, a point and a minus sign, such as "-0.0", becomes "0".
  return text.find_first_not_of("-0.") == std::string::npos ? "0" : text;
}

void drawTimeAxis(svg::Document& doc, const svg::PiecewiseScale& x,
                  const std::vector<Window>& windows, const Frame& frame) {
  // The pixels per second outside the close-ups, the base for the magnification shown on each:
  // 57.2 px/s against 6.36 px/s reads as a factor of 9. A piece counts as a close-up when its
  // first knot is a window's start.
  const double plainScale = [&] {
    const auto& k = x.knots();
    double best = 0;
    for (std::size_t i = 1; i < k.size(); ++i) {
      const bool zoomed = std::any_of(windows.begin(), windows.end(), [&](const Window& w) {
        return std::abs(w.start_s - k[i - 1].t) < sameTime_s;
      });
      if (!zoomed && k[i].t > k[i - 1].t)
        best = std::max(best, (k[i].x_px - k[i - 1].x_px) / (k[i].t - k[i - 1].t));
    }
    return best;
  }();
  for (const Window& w : windows) {
    const double a = x(w.start_s), b = x(w.end_s);
    for (const auto& [top, bottom] :
         {std::pair{frame.altTop, frame.altBottom}, std::pair{frame.vsTop, frame.vsBottom}})
      doc.rect(a, top, b - a, bottom - top, "fill:#f3f0e6;stroke:none");
    char zoom[64];
    const double factor = plainScale > 0 ? (b - a) / (w.end_s - w.start_s) / plainScale : 1;
    std::snprintf(zoom, sizeof zoom, "close-up, time \u00d7%.0f", factor);
    doc.text({(a + b) / 2, frame.altBottom - 6}, zoom, "font-size:10px;fill:#8a7f5a", "middle");
    // The window's own ends, below the axis labels.
    doc.text({a, frame.vsBottom + 29}, timeLabel(w.start_s, 0.1), "font-size:9px;fill:#8a7f5a",
             "end");
    doc.text({b, frame.vsBottom + 29}, timeLabel(w.end_s, 0.1), "font-size:9px;fill:#8a7f5a",
             "start");
  }
  const auto& knots = x.knots();
  // The flight's start, which a resumed scenario puts off the ticks' grid.
  const double t0 = knots.front().t;
  doc.line({frame.left, frame.vsBottom}, {frame.left, frame.vsBottom + 4}, "stroke:#444");
  doc.text({frame.left, frame.vsBottom + 17}, timeLabel(t0, t0 == std::round(t0) ? 1 : 0.1),
           "font-size:11px;fill:#333", "middle");
  // The start label already stands at the left edge, so spacing is counted from there. It carries
  // over from piece to piece, which also stops a tick on a shared knot from being labelled twice.
  double lastLabel = frame.left;
  for (std::size_t i = 1; i < knots.size(); ++i) {
    const auto& a = knots[i - 1];
    const auto& b = knots[i];
    if (!(b.t > a.t)) continue;
    const double scale = (b.x_px - a.x_px) / (b.t - a.t);
    // Each piece picks its own step, because a second is far wider in a close-up. The request is
    // for 1.3 times the least label gap, 72.8 px, or about 1.27 s at 57.2 px/s.
    const double step = svg::niceStep(minTimeLabelGap_px * 1.3 / scale, 1);
    // The 1e-9 keeps a tick on the piece's edge despite rounding: 0.30000000000000004 / 0.1 is
    // just over 3, and a bare ceil would skip to 4. Multiplying k by step avoids the error that
    // repeated adding would build up.
    for (double k = std::ceil(a.t / step - 1e-9); k * step <= b.t + 1e-9; k += 1) {
      const double t = k * step;
      const double px = x(t);
      for (const auto& [top, bottom] :
           {std::pair{frame.altTop, frame.altBottom}, std::pair{frame.vsTop, frame.vsBottom}})
        doc.line({px, top}, {px, bottom}, "stroke:#e4e4e4;stroke-width:1");
      if (px - lastLabel < minTimeLabelGap_px) continue;
      doc.line({px, frame.vsBottom}, {px, frame.vsBottom + 4}, "stroke:#444");
      doc.text({px, frame.vsBottom + 17}, timeLabel(t, step), "font-size:11px;fill:#333", "middle");
      lastLabel = px;
    }
  }
  doc.text({(frame.left + frame.right) / 2, frame.vsBottom + 46},
           windows.empty() ? "time, s" : "time, s (shaded: close-ups of each vessel's last 20 m)",
           "font-size:12px;fill:#222", "middle");
}

// ---- Value axes ----

svg::SymlogScale valueScale(double lo, double hi, double top, double bottom) {
  // SVG y grows downwards, so the low value maps to the panel's bottom and the high one to its
  // top.
  svg::SymlogScale scale;
  scale.lo = lo;
  scale.hi = hi;
  scale.from_px = bottom;
  scale.to_px = top;
  return scale;
}

// Rounds a limit outwards to 1, 2 or 5 times a power of ten.
double roundedOut(double value) {
  if (value == 0) return 0;
  if (std::abs(value) < 1) return value < 0 ? -1 : 1;
  // For 3400 the power is 1000 and the factor 5 is the first to reach it, giving 5000; 6200 needs
  // the factor 10. The sign is put back at the end, so -18.2 gives -20.
  const double power = std::pow(10, std::floor(std::log10(std::abs(value))));
  for (const double factor : {1.0, 2.0, 5.0, 10.0})
    if (factor * power >= std::abs(value)) return std::copysign(factor * power, value);
  return value;
}

void drawValueAxis(svg::Document& doc, const svg::SymlogScale& y, const Frame& frame, double top,
                   double bottom, const std::string& title) {
  // Starts far below the page, so the first tick gets a label. The spacing test expects ticks in
  // rising order, which move up the page as py falls.
  double lastLabel = 1e9;
  for (const double tick : y.ticks()) {
    const double py = y(tick);
    // Powers of ten get the darker line. Zero is tested first, since it has no logarithm.
    const bool major = tick == 0 || std::abs(std::log10(std::abs(tick)) -
                                             std::round(std::log10(std::abs(tick)))) < 1e-9;
    doc.line({frame.left, py}, {frame.right, py},
             tick == 0
                 ? "stroke:#999;stroke-width:1"
                 : (major ? "stroke:#d8d8d8;stroke-width:1" : "stroke:#eeeeee;stroke-width:1"));
    if (lastLabel - py < minTickGap_px) continue;
    doc.line({frame.left - 4, py}, {frame.left, py}, "stroke:#444");
    doc.text({frame.left - 7, py + 4}, svg::label(tick), "font-size:11px;fill:#333", "end");
    lastLabel = py;
  }
  doc.rect(frame.left, top, frame.right - frame.left, bottom - top,
           "fill:none;stroke:#555;stroke-width:1");
  const double mid = (top + bottom) / 2;
  const std::string rotate =
      "transform=\"rotate(-90 " + svg::px(frame.left - 62) + " " + svg::px(mid) + ")\"";
  doc.text({frame.left - 62, mid}, title, "font-size:12px;fill:#222", "middle", rotate);
}

// ---- Events ----

struct EventMark {
  double t_s = 0;
  std::size_t series = 0;
  double alt_m = 0;
  std::vector<std::string> parts;
};

// Takes the first opening and the last closing bracket, so a file name with brackets of its own
// survives: "slot 2 (a(1).msh)" gives "a(1).msh". Text without a pair is returned unchanged.
std::string meshName(const std::string& detail) {
  const auto open = detail.find('(');
  const auto close = detail.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return detail;
  std::string name = detail.substr(open + 1, close - open - 1);
  const auto slash = name.find_last_of("\\/");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string partOf(const EventRecord& event, const EventRecorder& recorder) {
  if (event.event == "detach") return event.detail.substr(0, event.detail.find(" -> ")) + " off";
  if (event.event == "mesh_added") return "+" + meshName(event.detail);
  if (event.event == "mesh_removed") return "\u2212" + meshName(event.detail);
  if (event.event == "touchdown") {
    const auto found = recorder.touchdowns().find(event.vessel);
    if (found == recorder.touchdowns().end()) return "touchdown";
    char text[64];
    std::snprintf(text, sizeof text, "touchdown %.1f m/s", found->second.verticalSpeed_m_s);
    return text;
  }
  if (event.event == "propellant_empty") return "propellant out";
  if (event.event == "key") return "key " + event.detail;
  return event.event;
}

// Engines that change together read as one part: "4 engines at 1.00".
std::vector<std::string> mergedThrusterParts(const std::vector<const EventRecord*>& group,
                                             const EventRecorder& recorder) {
  std::vector<std::string> parts;
  std::map<std::string, int> levels;  // " at 1.00" -> how many engines
  for (const EventRecord* event : group) {
    if (event->event != "thruster_level") {
      parts.push_back(partOf(*event, recorder));
      continue;
    }
    // "engine 3 at 1.00" yields " at 1.00"; the engine's number is dropped so that equal levels
    // share a key.
    const auto at = event->detail.find(" at ");
    const std::string level = at == std::string::npos ? "" : event->detail.substr(at);
    if (levels[level]++ == 0) parts.push_back("\x01" + level);  // placeholder, in order
  }
  for (std::string& part : parts) {
    if (part.empty() || part[0] != '\x01') continue;
    const std::string level = part.substr(1);
    const int count = levels[level];
    part = (count == 1 ? "engine" : std::to_string(count) + " engines") + level;
  }
  return parts;
}

std::vector<EventMark> eventMarks(const std::vector<ChartSeries>& series,
                                  const EventRecorder& recorder) {
  std::map<std::string, std::size_t> index;
  // Events name their vessel as text; where two series share a name, the later one gets the marks.
  for (std::size_t i = 0; i < series.size(); ++i) index[series[i].vessel] = i;
  std::vector<EventMark> marks;
  const auto& events = recorder.events();
  for (std::size_t i = 0; i < events.size();) {
    std::vector<const EventRecord*> group{&events[i]};
    std::size_t j = i + 1;
    // Only neighbours in the log are grouped, so events of one instant split up when another
    // vessel's event lies between them.
    while (j < events.size() && events[j].vessel == events[i].vessel &&
           std::abs(events[j].t_s - events[i].t_s) < sameTime_s)
      group.push_back(&events[j++]);
    const auto found = index.find(events[i].vessel);
    if (found != index.end())
      marks.push_back(
          {events[i].t_s, found->second, events[i].alt_m, mergedThrusterParts(group, recorder)});
    i = j;
  }
  return marks;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const auto& part : parts) text += (text.empty() ? "" : ", ") + part;
  return text;
}

// Width of a label in px, counting UTF-8 characters.
double labelWidth(const std::string& text) {
  // Bytes of the form 10xxxxxx continue a character and are not counted; the minus sign U+2212
  // takes three bytes and counts once. An 11-character label comes to 72.6 px.
  std::size_t characters = 0;
  for (const char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
  return static_cast<double>(characters) * labelCharWidth_px;
}

struct PlacedLabel {
  const EventMark* mark = nullptr;
  std::string text;
  double x = 0, x0 = 0, x1 = 0;  // marker, label span
  bool anchorEnd = false;
  int row = 0;
};

// Rows of labels, each label as far down (near the curves) as it fits without overlap.
std::vector<PlacedLabel> placeLabels(const std::vector<EventMark>& marks,
                                     const svg::PiecewiseScale& x, const Frame& frame, int& rows) {
  std::vector<PlacedLabel> labels;
  for (const EventMark& mark : marks) {
    // Keeps a pointer into marks, so that vector has to outlive the labels; svg() holds both.
    PlacedLabel label{&mark, joined(mark.parts), x(mark.t_s)};
    const double width = labelWidth(label.text);
    // A label that would run past the right edge goes to the left of its marker.
    label.anchorEnd = label.x + 4 + width > frame.right;
    label.x0 = label.anchorEnd ? label.x - 4 - width : label.x + 4;
    label.x1 = label.x0 + width;
    labels.push_back(label);
  }
  // Taken in order of their left edge, labels only need checking against the last one in each row.
  std::sort(labels.begin(), labels.end(),
            [](const PlacedLabel& a, const PlacedLabel& b) { return a.x0 < b.x0; });
  std::vector<double> rowEnds;
  for (PlacedLabel& label : labels) {
    std::size_t row = 0;
    while (row < rowEnds.size() && rowEnds[row] + labelGap_px > label.x0) ++row;
    if (row == rowEnds.size()) rowEnds.push_back(0);
    rowEnds[row] = label.x1;
    label.row = static_cast<int>(row);
  }
  rows = static_cast<int>(rowEnds.size());
  return labels;
}

double vsAt(const ChartSeries& series, double t_s) {
  const auto& samples = series.samples;
  // Finds the first sample at or after the event, which needs samples in time order. Thinning may
  // have dropped the exact one, so the value can come from a slightly later one; past the end the
  // last sample serves.
  auto it = std::lower_bound(samples.begin(), samples.end(), t_s - sameTime_s,
                             [](const ChartSample& s, double t) { return s.t_s < t; });
  if (it == samples.end()) return samples.empty() ? 0 : samples.back().vVert_m_s;
  return it->vVert_m_s;
}

void drawEvents(svg::Document& doc, const std::vector<PlacedLabel>& labels,
                const std::vector<ChartSeries>& series, const svg::SymlogScale& alt,
                const svg::SymlogScale& vs, const Frame& frame) {
  for (const PlacedLabel& label : labels) {
    const std::string colour(svg::seriesColour(label.mark->series));
    const double baseline = frame.altTop - 6 - label.row * labelRow_px;
    const double altY = alt(label.mark->alt_m);
    const double vsY = vs(vsAt(series[label.mark->series], label.mark->t_s));
    doc.line({label.x, baseline - 4}, {label.x, altY},
             "stroke:" + colour + ";stroke-width:0.8;stroke-dasharray:3,2;stroke-opacity:0.7");
    doc.line({label.x, frame.vsTop}, {label.x, vsY},
             "stroke:" + colour + ";stroke-width:0.8;stroke-dasharray:1,3;stroke-opacity:0.6");
    doc.circle({label.x, altY}, 3, "fill:#fff;stroke:" + colour + ";stroke-width:1.5");
    doc.circle({label.x, vsY}, 2.5, "fill:#fff;stroke:" + colour + ";stroke-width:1.2");
  }
  // A second pass, so that no marker line crosses a label's text.
  for (const PlacedLabel& label : labels) {
    const std::string colour(svg::seriesColour(label.mark->series));
    const double baseline = frame.altTop - 6 - label.row * labelRow_px;
    doc.rect(label.x0 - 2, baseline - 11, label.x1 - label.x0 + 4, 14,
             "fill:#ffffff;fill-opacity:0.9;stroke:none");
    doc.text({label.anchorEnd ? label.x1 : label.x0, baseline}, label.text,
             "font-size:11px;fill:" + colour, label.anchorEnd ? "end" : "start");
  }
}

// ---- Series ----

void drawSeries(svg::Document& doc, const std::vector<ChartSeries>& series,
                const svg::PiecewiseScale& x, const svg::SymlogScale& alt,
                const svg::SymlogScale& vs) {
  // The first vessel last, on top of the parts riding on it.
  for (std::size_t i = series.size(); i-- > 0;) {
    std::vector<Point> altitude, speed;
    for (const ChartSample& s : series[i].samples) {
      altitude.push_back({x(s.t_s), alt(s.alt_m)});
      speed.push_back({x(s.t_s), vs(s.vVert_m_s)});
    }
    const std::string style =
        "stroke:" + std::string(svg::seriesColour(i)) + ";stroke-width:1.8;stroke-linejoin:round";
    doc.raw("<g class=\"series\" data-vessel=\"" + svg::escape(series[i].vessel) + "\">\n");
    doc.polyline(altitude, style);
    doc.polyline(speed, style);
    if (series[i].samples.size() == 1)  // a flight of no step: the state it starts in
      for (const Point& p : {altitude.front(), speed.front()})
        doc.circle(p, 2.5, "fill:" + std::string(svg::seriesColour(i)));
    doc.raw("</g>\n");
  }
}

void drawLegend(svg::Document& doc, const std::vector<ChartSeries>& series, const Frame& frame) {
  double x = frame.left;
  const double y = 72;
  for (std::size_t i = 0; i < series.size(); ++i) {
    const std::string colour(svg::seriesColour(i));
    doc.line({x, y - 4}, {x + 24, y - 4}, "stroke:" + colour + ";stroke-width:2.5");
    doc.text({x + 30, y}, series[i].vessel, "font-size:12px;fill:#222");
    // The 1.1 scales the 11 px label width up to this 12 px font. Seven characters take 30 + 50.8
    // + 28, about 109 px.
    x += 30 + labelWidth(series[i].vessel) * 1.1 + 28;
  }
  doc.circle({x + 4, y - 4}, 3, "fill:#fff;stroke:#555;stroke-width:1.5");
  doc.text({x + 12, y}, "event (label above, at the vessel's altitude)",
           "font-size:12px;fill:#555");
}

}  // namespace

// series_, vessels_ and restingSampled_ run in parallel: index i means the same vessel in all
// three, so entries are added to them together.
FlightChart::FlightChart(const Simulation& simulation) {
  for (const auto& vessel : simulation.vessels()) {
    series_.push_back({vessel->name, {}});
    vessels_.push_back(vessel.get());
    restingSampled_.push_back(false);
  }
}

void FlightChart::sample(const Simulation& simulation) {
  for (const auto& vessel : simulation.vessels()) {
    auto found = std::find(vessels_.begin(), vessels_.end(), vessel.get());
    // For a vessel that appeared during the flight this equals the old size, which is the index of
    // the entry added below.
    std::size_t i = static_cast<std::size_t>(found - vessels_.begin());
    if (found == vessels_.end()) {
      series_.push_back({vessel->name, {}});
      vessels_.push_back(vessel.get());
      restingSampled_.push_back(false);
    }
    const ChartSample sample{simulation.time_s, flight::altitudeOf(vessel->body.pos_planet),
                             verticalSpeed_m_s(*vessel)};
    const bool landed = vessel->status == FlightStatus::Landed;
    auto& samples = series_[i].samples;
    // The latest sample stands in for the ones since the last kept, until it is far enough
    // from that one to be kept itself.
    const bool tooSoon =
        samples.size() >= 2 && sample.t_s - samples[samples.size() - 2].t_s < chartSampleSpacing_s;
    // With steps of 0.004 s from 0, the sample at 0.008 replaces the one at 0.004, then 0.012 is
    // added because it lies far enough from 0. While a vessel stays landed its last sample is
    // overwritten too, so a long rest adds no points.
    if (samples.size() >= 2 && ((landed && restingSampled_[i]) || tooSoon))
      samples.back() = sample;
    else
      samples.push_back(sample);
    restingSampled_[i] = landed;
  }
}

std::string FlightChart::svg(const std::string& title, const EventRecorder& events) const {
  // These starting limits keep zero on both value axes and give them some height even when nothing
  // moved.
  double t0 = 0, t1 = 1, altLo = 0, altHi = 1, vsLo = -1, vsHi = 1;
  bool first = true;
  for (const ChartSeries& s : series_)
    for (const ChartSample& p : s.samples) {
      if (first) t0 = t1 = p.t_s;
      first = false;
      t0 = std::min(t0, p.t_s);
      t1 = std::max(t1, p.t_s);
      altLo = std::min(altLo, p.alt_m);
      altHi = std::max(altHi, p.alt_m);
      vsLo = std::min(vsLo, p.vVert_m_s);
      vsHi = std::max(vsHi, p.vVert_m_s);
    }
  // A flight of a single instant gets a span of one second, so the time scale has a width to map.
  if (!(t1 > t0)) t1 = t0 + 1;

  Frame frame;
  const std::vector<Window> windows = closeUps(series_, events, t0, t1);
  const svg::PiecewiseScale x = timeScale(windows, t0, t1, frame);
  const std::vector<EventMark> marks = eventMarks(series_, events);
  int rows = 0;
  const std::vector<PlacedLabel> labels = placeLabels(marks, x, frame, rows);

  // Three label rows put the altitude panel at 148 to 508 px, the speed panel at 542 to 782 px and
  // the page's height at 842 px.
  frame.altTop = eventBandTop_px + rows * labelRow_px + 8;
  frame.altBottom = frame.altTop + altitudePanel_px;
  frame.vsTop = frame.altBottom + panelGap_px;
  frame.vsBottom = frame.vsTop + speedPanel_px;
  const double height = frame.vsBottom + 60;

  const svg::SymlogScale alt =
      valueScale(roundedOut(altLo), roundedOut(altHi), frame.altTop, frame.altBottom);
  const svg::SymlogScale vs =
      valueScale(roundedOut(vsLo), roundedOut(vsHi), frame.vsTop, frame.vsBottom);

  svg::Document doc(pageWidth_px, height);
  doc.text({frame.left, 30}, title, "font-size:18px;font-weight:bold;fill:#111");
  doc.text({frame.left, 50},
           "Altitude and vertical speed of each vessel against time. Both value axes are "
           "logarithmic away from zero (linear within 1 m and 1 m/s of it).",
           "font-size:12px;fill:#444");
  // Later shapes cover earlier ones in SVG, so the order runs from shading and grid to curves,
  // then event marks and labels on top.
  drawLegend(doc, series_, frame);
  drawTimeAxis(doc, x, windows, frame);
  drawValueAxis(doc, alt, frame, frame.altTop, frame.altBottom, "altitude, m (log)");
  drawValueAxis(doc, vs, frame, frame.vsTop, frame.vsBottom, "vertical speed, m/s (log, up +)");
  drawSeries(doc, series_, x, alt, vs);
  drawEvents(doc, labels, series_, alt, vs, frame);
  return doc.finish();
}

}  // namespace sim::cli
