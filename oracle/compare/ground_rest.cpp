/*
 * Judges how each vessel settles on the ground after its first "touchdown" event. The public
 * restOf picks the vessels that have such an event and passes each trace to the private restOf,
 * which walks the samples once, splitting them into a short arrival window and everything after
 * it. The limits are not applied here but by Rest::passed(), which restTable calls for each row.
 * Times in a Rest count from flight.start_s, while samples and events carry the flight's own
 * clock, so each is shifted before it is compared.
 */
#include "oracle/compare/ground_rest.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace oracle {
namespace {

using Vec = std::array<double, 3>;

double dot(const Vec& a, const Vec& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vec cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// v turned by the attitude (w, x, y, z) from the vessel frame into the planet frame.
Vec rotated(const std::array<double, 4>& q, const Vec& v) {
  // Expands q v q* into two cross products, which holds only for a unit quaternion. For q =
  // (0.7071, 0, 0, 0.7071) and v = (1, 0, 0), uv is (0, 0.7071, 0) and uuv is (-0.5, 0, 0), so the
  // result is (0, 1, 0): a quarter turn about z.
  const Vec u{q[1], q[2], q[3]};
  const Vec uv = cross(u, v), uuv = cross(u, uv);
  Vec out;
  for (int i = 0; i < 3; ++i) out[i] = v[i] + 2 * q[0] * uv[i] + 2 * uuv[i];
  return out;
}

// The height of the sample's lowest touchdown point over the ground, taking the ground as
// level under the centre of gravity; none for a sample without a position.
std::optional<double> lowestPoint_m(const TraceSample& s, const TouchdownPoints& points) {
  const double r = std::sqrt(dot(s.pos_planet_m, s.pos_planet_m));
  // Written as a negation so that a NaN radius is turned away too, before the division below.
  if (!(r > 0)) return std::nullopt;
  const Vec up{s.pos_planet_m[0] / r, s.pos_planet_m[1] / r, s.pos_planet_m[2] / r};
  double lowest = INFINITY;
  // Only the part of the turned point along the local vertical counts: at 2.5 m altitude, a point
  // 2.4 m below the centre of gravity is 0.1 m up.
  for (const Vec& p : points) lowest = std::min(lowest, s.alt_m + dot(rotated(s.att, p), up));
  return lowest;
}

const FlightEvent* firstEvent(const Flight& flight, const std::string& vessel,
                              const std::string& kind) {
  for (const FlightEvent& e : flight.events)
    if (e.vessel == vessel && e.kind == kind) return &e;
  return nullptr;
}

// Requires that `touchdown` belongs to this vessel. With null `points` highestAfter_m stays empty,
// and passed() is then false.
Rest restOf(const Flight& flight, const VesselTrace& trace, const FlightEvent& touchdown,
            const TouchdownPoints* points) {
  Rest rest;
  rest.vessel = trace.name;
  rest.touchdown_s = touchdown.t_s - flight.start_s;
  std::optional<double> landed_s;
  for (const TraceSample& s : trace.samples) {
    const double t_s = s.t_s - flight.start_s;
    // With a touchdown at 100 s and a span of 1 s, samples from 99 to 100 s inclusive set the
    // arrival speed and later ones are held against it.
    if (t_s < rest.touchdown_s - RestLimits::arrivalSpan_s) continue;
    if (t_s <= rest.touchdown_s) {
      rest.arrival_m_s = std::max(rest.arrival_m_s, s.groundSpeed_m_s);
      continue;
    }
    rest.fastestAfter_m_s = std::max(rest.fastestAfter_m_s, s.groundSpeed_m_s);
    const std::optional<double> lowest_m =
        points != nullptr ? lowestPoint_m(s, *points) : std::nullopt;
    // Starting from minus infinity lets the first height count even when it is below zero.
    if (lowest_m)
      rest.highestAfter_m = std::max(rest.highestAfter_m.value_or(-INFINITY), *lowest_m);
    if (s.landed && !landed_s) landed_s = t_s;
  }
  // The sample flag and the event can each report the landing, and the earlier one wins. With
  // neither, landedAfter_s stays empty and the vessel does not pass.
  if (const FlightEvent* landed = firstEvent(flight, trace.name, "landed")) {
    const double event_s = landed->t_s - flight.start_s;
    landed_s = landed_s ? std::min(*landed_s, event_s) : event_s;
  }
  if (landed_s) rest.landedAfter_s = *landed_s - rest.touchdown_s;
  return rest;
}

// The pattern must take exactly one double; text beyond 63 characters is cut.
std::string format(const char* pattern, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, pattern, value);
  return buffer;
}

}  // namespace

TouchdownPoints parseTouchdownPoints(const std::string& text) {
  std::vector<std::string> triples;
  std::istringstream in(text);
  for (std::string triple; std::getline(in, triple, ';');) triples.push_back(triple);
  if (triples.size() != 3)
    throw std::runtime_error("touchdown points: want three x,y,z separated by ';': '" + text + "'");
  TouchdownPoints points{};
  for (int n = 0; n < 3; ++n) {
    char comma1 = 0, comma2 = 0;
    std::istringstream coords(triples[n]);
    coords >> points[n][0] >> comma1 >> points[n][1] >> comma2 >> points[n][2];
    // Spaces around the numbers are accepted, but anything other than white space after the third
    // one is an error.
    if (!coords || comma1 != ',' || comma2 != ',' || !(coords >> std::ws).eof())
      throw std::runtime_error("touchdown points: not x,y,z: '" + triples[n] + "'");
  }
  return points;
}

std::vector<Rest> restOf(const Flight& flight,
                         const std::map<std::string, TouchdownPoints>& points) {
  std::vector<Rest> rests;
  for (const VesselTrace& trace : flight.vessels) {
    const FlightEvent* touchdown = firstEvent(flight, trace.name, "touchdown");
    // A vessel that never touched down gets no entry, rather than a failed one.
    if (touchdown == nullptr) continue;
    const auto found = points.find(trace.name);
    rests.push_back(
        restOf(flight, trace, *touchdown, found == points.end() ? nullptr : &found->second));
  }
  return rests;
}

std::string restTable(const std::string& host, const std::vector<Rest>& rests) {
  std::string out = "On the ground in " + host + ": landed within " +
                    format("%g", RestLimits::landedWithin_s) +
                    " s of the first touchdown, never faster than on arrival, the lowest "
                    "touchdown point never more than " +
                    format("%g", RestLimits::maxRise_m) + " m up after it:\n\n";
  out +=
      "| vessel | touchdown, s | arrival, m/s | landed after, s | fastest after, m/s | highest, m "
      "| result |\n|---|---:|---:|---:|---:|---:|---|\n";
  for (const Rest& r : rests)
    out += "| " + r.vessel + " | " + format("%.2f", r.touchdown_s) + " | " +
           format("%.2f", r.arrival_m_s) + " | " +
           (r.landedAfter_s ? format("%.2f", *r.landedAfter_s) : std::string("never")) + " | " +
           format("%.2f", r.fastestAfter_m_s) + " | " +
           (r.highestAfter_m ? format("%.2f", *r.highestAfter_m) : std::string("unknown")) + " | " +
           (r.passed() ? "ok" : "**FAIL**") + " |\n";
  // Keeps a flight without any contact visible as a row instead of an empty table.
  if (rests.empty()) out += "| (no touchdown) | | | | | | |\n";
  return out;
}

}  // namespace oracle
