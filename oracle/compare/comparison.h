// The comparison of one flight in nerova-sim with the same flight in the simulator, at the same
// step: the time of each event, and the largest difference of altitude, vertical speed,
// airspeed and horizontal position in each phase of each vessel's flight.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "oracle/compare/flight_files.h"

namespace oracle {

// What the two hosts should agree on, flying the same scenario at the same step with the same
// modules. In the air both integrate the same model: what is left are rounding differences,
// which stay well under centimetres and millimetres per second up to the first ground contact.
// The ground contact is stiff and turns small differences at the contact into larger ones, so
// the ground gets decimetres and centimetres per second. Events may fall one step apart: each
// host notices a change at its own point of the step.
struct Tolerances {
  static constexpr double eventSteps = 1;
  static constexpr double airPosition_m = 0.05;
  static constexpr double airSpeed_m_s = 0.005;
  static constexpr double groundPosition_m = 0.1;
  static constexpr double groundSpeed_m_s = 0.05;
};

struct Check {
  // Names the check across runs, for the list of known failures:
  // "<run>/event/<vessel>/<event>" or "<run>/<vessel>/<phase>/<quantity>", spaces as '_'.
  std::string id;
  std::string vessel;
  std::string what;      // the event, or the phase
  std::string quantity;  // empty for an event
  std::string unit;
  std::optional<double> host;  // an event's time, s from the flight's start, or none
  std::optional<double> simulator;
  double from_s = 0;  // a phase's span in nerova-sim's flight, s from the start
  double to_s = 0;
  double difference = 0;  // the event's time difference, or the phase's largest difference
  double at_s = 0;        // where a phase's largest difference is, s from the start
  double tolerance = 0;
  bool passed = false;
  std::string note;  // why it cannot be compared, or what else to know
};

// `run` names the flight in the ids, e.g. "Descent@0.01". Times are from each flight's start.
std::vector<Check> compareFlights(const Flight& host, const Flight& simulator, double dt_s,
                                  const std::string& run);

}  // namespace oracle
