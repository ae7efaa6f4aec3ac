// How each vessel of one flight comes to rest after its first ground contact, whichever host
// flew it: landed within 20 s of that contact, never faster than it arrived, and its lowest
// touchdown point never more than 1 m above the ground after it.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "oracle/compare/flight_files.h"

namespace oracle {

struct RestLimits {
  static constexpr double landedWithin_s = 20;
  static constexpr double maxRise_m = 1;
  // The arrival speed is the fastest over the surface in this span before the first contact:
  // at a long step the simulator cuts the vertical speed of the frame that finds the contact.
  static constexpr double arrivalSpan_s = 1;
};

// A vessel's touchdown points, vessel frame, m.
using TouchdownPoints = std::array<std::array<double, 3>, 3>;

// "x,y,z;x,y,z;x,y,z". Throws std::runtime_error on anything else.
TouchdownPoints parseTouchdownPoints(const std::string& text);

struct Rest {
  std::string vessel;
  double touchdown_s = 0;  // the first "touchdown" event, s from the flight's start
  double arrival_m_s = 0;
  std::optional<double> landedAfter_s;  // since the touchdown
  double fastestAfter_m_s = 0;
  // The lowest touchdown point's highest over the ground; none without points or positions.
  std::optional<double> highestAfter_m;
  bool passed() const {
    return landedAfter_s && *landedAfter_s <= RestLimits::landedWithin_s &&
           fastestAfter_m_s <= arrival_m_s && highestAfter_m &&
           *highestAfter_m <= RestLimits::maxRise_m;
  }
};

// One entry per vessel with a "touchdown" event, in the order of the trace; `points` by
// vessel name.
std::vector<Rest> restOf(const Flight& flight,
                         const std::map<std::string, TouchdownPoints>& points);
// A Markdown table of the rests of one host's flight, headed by `host`.
std::string restTable(const std::string& host, const std::vector<Rest>& rests);

}  // namespace oracle
