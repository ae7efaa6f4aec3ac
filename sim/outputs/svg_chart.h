// The pieces the tool's SVG charts are drawn with: a document that escapes its text, axis
// scales (linear, symmetric logarithmic, piecewise-linear time) and tick choices.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sim::cli::svg {

struct Point {
  double x = 0, y = 0;  // px
};

// An SVG document built element by element. Text and attribute values are escaped.
class Document {
 public:
  Document(double width_px, double height_px);

  void line(Point a, Point b, std::string_view style);
  void rect(double x, double y, double width, double height, std::string_view style);
  void circle(Point centre, double radius, std::string_view style);
  // Drops points that lie within `tolerance_px` of the last point kept, but keeps the last.
  void polyline(const std::vector<Point>& points, std::string_view style,
                double tolerance_px = 0.5);
  // `anchor` is start, middle or end; `extra` is further attributes, already well-formed.
  void text(Point at, std::string_view content, std::string_view style,
            std::string_view anchor = "start", std::string_view extra = {});
  void raw(std::string_view element);

  double width() const { return width_px_; }
  double height() const { return height_px_; }
  // The finished document; the height may be changed until then.
  std::string finish() const;
  void setHeight(double height_px) { height_px_ = height_px; }

 private:
  double width_px_, height_px_;
  std::string body_;
};

// Text as XML character data or an attribute value: markup characters as entities, control
// characters XML does not allow as '?', bytes outside UTF-8 (and U+FFFE, U+FFFF) as U+FFFD.
std::string escape(std::string_view text);
// A coordinate or length with at most two decimals.
std::string px(double value);
// A value for a tick label: no trailing zeros, a thin space between thousands.
std::string label(double value);

// Ticks of a linear axis: multiples of 1, 2 or 5 times a power of ten, about `count` of them
// over [lo, hi].
std::vector<double> niceTicks(double lo, double hi, int count);
double niceStep(double span, int count);

// Maps [lo, hi] onto the pixel range [from_px, to_px].
struct LinearScale {
  double lo = 0, hi = 1;
  double from_px = 0, to_px = 1;
  double operator()(double value) const;
};

// sign(v) log10(1 + |v| / unit): logarithmic for |v| well above unit, linear through zero.
// Both a long fall and its last metres stay readable on one axis.
struct SymlogScale {
  double lo = 0, hi = 1;  // in data units
  double from_px = 0, to_px = 1;
  double unit = 1;
  double operator()(double value) const;
  double transform(double value) const;
  // 0 and ±1, 2, 5 times powers of ten within [lo, hi].
  std::vector<double> ticks() const;
};

// A time axis of linear segments, each with its own scale: the close-ups of a chart get more
// pixels per second than the stretches between them.
class PiecewiseScale {
 public:
  struct Knot {
    double t = 0, x_px = 0;
  };
  explicit PiecewiseScale(std::vector<Knot> knots);  // at least two, t and x increasing
  double operator()(double t) const;
  const std::vector<Knot>& knots() const { return knots_; }

 private:
  std::vector<Knot> knots_;
};

// Colours for series, distinguishable side by side.
std::string_view seriesColour(std::size_t index);

}  // namespace sim::cli::svg
