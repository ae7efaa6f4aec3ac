/*
 * Builds SVG text and works out where values fall on an axis. Document appends each element to
 * body_, and finish wraps that in the header and a white background, so later elements cover
 * earlier ones. The scales turn data values into pixels, the tick functions pick the values to
 * mark, and label prints them. Text passes through escape, except in raw and the extra attributes,
 * which go in as given.
 */
#include "sim/outputs/svg_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "sim/outputs/utf8.h"

namespace sim::cli::svg {
namespace {

// XML allows neither, though UTF-8 encodes them.
constexpr char32_t notACharacterFFFE = 0xFFFE;
constexpr char32_t notACharacterFFFF = 0xFFFF;

constexpr std::string_view palette[] = {"#1f5fbf", "#d2691e", "#2e8b57", "#8e44ad",
                                        "#c0392b", "#7f8c8d", "#b8860b", "#16a085"};

std::string trimmedNumber(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  std::string text = buffer;
  // Zeros are stripped only behind a decimal point, or 100 would shrink to 1. -0.001 at two
  // decimals goes from -0.00 to -0 and then to 0.
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  if (text == "-0") text = "0";
  return text;
}

}  // namespace

Document::Document(double width_px, double height_px)
    : width_px_(width_px), height_px_(height_px) {}

void Document::line(Point a, Point b, std::string_view style) {
  body_ += "<line x1=\"" + px(a.x) + "\" y1=\"" + px(a.y) + "\" x2=\"" + px(b.x) + "\" y2=\"" +
           px(b.y) + "\" style=\"" + escape(style) + "\"/>\n";
}

void Document::rect(double x, double y, double width, double height, std::string_view style) {
  body_ += "<rect x=\"" + px(x) + "\" y=\"" + px(y) + "\" width=\"" + px(width) + "\" height=\"" +
           px(height) + "\" style=\"" + escape(style) + "\"/>\n";
}

void Document::circle(Point centre, double radius, std::string_view style) {
  body_ += "<circle cx=\"" + px(centre.x) + "\" cy=\"" + px(centre.y) + "\" r=\"" + px(radius) +
           "\" style=\"" + escape(style) + "\"/>\n";
}

void Document::polyline(const std::vector<Point>& points, std::string_view style,
                        double tolerance_px) {
  if (points.empty()) return;
  std::string coordinates;
  Point kept = points.front();
  coordinates += px(kept.x) + "," + px(kept.y);
  for (std::size_t i = 1; i < points.size(); ++i) {
    const Point& p = points[i];
    const bool last = i + 1 == points.size();
    // The distance is taken from the last point kept, not the previous one, so a slow drift still
    // adds up: with a tolerance of 0.5 and x at 0, 0.3, 0.6, the middle point goes and 0.6 stays.
    if (!last && std::abs(p.x - kept.x) < tolerance_px && std::abs(p.y - kept.y) < tolerance_px)
      continue;
    coordinates += " " + px(p.x) + "," + px(p.y);
    kept = p;
  }
  body_ += "<polyline points=\"" + coordinates + "\" style=\"fill:none;" + escape(style) + "\"/>\n";
}

void Document::text(Point at, std::string_view content, std::string_view style,
                    std::string_view anchor, std::string_view extra) {
  body_ += "<text x=\"" + px(at.x) + "\" y=\"" + px(at.y) + "\" text-anchor=\"" + escape(anchor) +
           "\" style=\"" + escape(style) + "\"";
  if (!extra.empty()) body_ += " " + std::string(extra);
  body_ += ">" + escape(content) + "</text>\n";
}

void Document::raw(std::string_view element) {
  body_ += element;
}

std::string Document::finish() const {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
         px(width_px_) + "\" height=\"" + px(height_px_) + "\" viewBox=\"0 0 " + px(width_px_) +
         " " + px(height_px_) +
         "\" font-family=\"DejaVu Sans, Helvetica, Arial, sans-serif\">\n"
         "<rect x=\"0\" y=\"0\" width=\"100%\" height=\"100%\" style=\"fill:#ffffff\"/>\n" +
         body_ + "</svg>\n";
}

namespace {

// A character below U+0080 as XML character data.
void appendAscii(std::string& out, char c) {
  switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '"':
      out += "&quot;";
      break;
    case '\'':
      out += "&apos;";
      break;
    default:
      // XML 1.0 allows no control characters but tab and line breaks.
      if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
        out += '?';
      else
        out += c;
  }
}

}  // namespace

std::string escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  forEachCodePoint(text, [&](char32_t code, std::string_view bytes) {
    if (code == notUtf8 || code == notACharacterFFFE || code == notACharacterFFFF)
      out += replacementCharacter;
    else if (bytes.size() > 1)
      out += bytes;
    else
      appendAscii(out, bytes.front());
  });
  return out;
}

// NaN and infinity become 0, since SVG has no number for them.
std::string px(double value) {
  return trimmedNumber(std::isfinite(value) ? value : 0, 2);
}

std::string label(double value) {
  const double magnitude = std::abs(value);
  int decimals = 0;
  // Finds the fewest decimals, up to six, that show the value to within rounding: 0.25 tries 0.25,
  // 2.5 and 25, and stops at two.
  while (decimals < 6 && std::abs(value * std::pow(10, decimals) -
                                  std::round(value * std::pow(10, decimals))) > 1e-6)
    ++decimals;
  std::string text = trimmedNumber(value, decimals);
  // Grouping starts at five digits, so 9999 stays whole. Inserting from the right keeps the
  // positions still to come valid: 1234567 gets a space at index 4, then at index 1.
  if (magnitude >= 10000) {
    const std::size_t digitsEnd =
        text.find('.') == std::string::npos ? text.size() : text.find('.');
    const std::size_t digitsBegin = text[0] == '-' ? 1 : 0;
    for (std::size_t i = digitsEnd; i > digitsBegin + 3; i -= 3) text.insert(i - 3, "\u2009");
  }
  if (value < 0) text.replace(0, 1, "\u2212");
  return text;
}

double niceStep(double span, int count) {
  if (!(span > 0) || count < 1) return 1;
  const double raw = span / count;
  const double power = std::pow(10, std::floor(std::log10(raw)));
  // Rounds the raw step up to the next 1, 2 or 5: a span of 100 in 6 parts gives 16.7, power 10
  // and a step of 20. A raw step of 70 passes 50 and gets 100.
  for (const double factor : {1.0, 2.0, 5.0})
    if (factor * power >= raw) return factor * power;
  return 10 * power;
}

std::vector<double> niceTicks(double lo, double hi, int count) {
  std::vector<double> ticks;
  const double step = niceStep(hi - lo, count);
  // Multiplying a whole k avoids the error that repeated adding builds up, and the 1e-9 margins
  // keep end ticks that rounding puts just outside. A k of -0 is stored as plain 0.
  for (double k = std::ceil(lo / step - 1e-9); k * step <= hi + 1e-9 * step; k += 1)
    ticks.push_back(k * step == 0 ? 0 : k * step);
  return ticks;
}

// from_px may exceed to_px, which flips the axis. Values outside [lo, hi] are not clamped, and lo
// must differ from hi.
double LinearScale::operator()(double value) const {
  return from_px + (value - lo) / (hi - lo) * (to_px - from_px);
}

double SymlogScale::transform(double value) const {
  return std::copysign(std::log10(1 + std::abs(value) / unit), value);
}

double SymlogScale::operator()(double value) const {
  const double a = transform(lo), b = transform(hi);
  // With unit 1, lo -9 and hi 99 transform to -1 and 2, so zero lands a third of the way along.
  return from_px + (transform(value) - a) / (b - a) * (to_px - from_px);
}

std::vector<double> SymlogScale::ticks() const {
  std::vector<double> ticks;
  if (lo <= 0 && hi >= 0) ticks.push_back(0);
  // unit must be above zero, or power never grows. With lo -3, hi 20 and unit 1, the loop runs for
  // 1 and 10 and leaves -2, -1, 0, 1, 2, 5, 10, 20 after sorting.
  for (double power = unit; power <= std::max(std::abs(lo), std::abs(hi)); power *= 10)
    for (const double factor : {1.0, 2.0, 5.0}) {
      const double value = factor * power;
      if (value <= hi) ticks.push_back(value);
      if (-value >= lo) ticks.push_back(-value);
    }
  std::sort(ticks.begin(), ticks.end());
  return ticks;
}

PiecewiseScale::PiecewiseScale(std::vector<Knot> knots) : knots_(std::move(knots)) {
  if (knots_.size() < 2) throw std::invalid_argument("a piecewise scale needs two knots");
}

// Takes the first segment whose end is not before t; times outside the knots extend the first or
// last segment. With knots (0, 0), (100, 200), (110, 400), t = 105 gives 300.
double PiecewiseScale::operator()(double t) const {
  std::size_t i = 1;
  while (i + 1 < knots_.size() && t > knots_[i].t) ++i;
  const Knot& a = knots_[i - 1];
  const Knot& b = knots_[i];
  if (b.t == a.t) return a.x_px;
  return a.x_px + (t - a.t) / (b.t - a.t) * (b.x_px - a.x_px);
}

std::string_view seriesColour(std::size_t index) {
  return palette[index % std::size(palette)];
}

}  // namespace sim::cli::svg
