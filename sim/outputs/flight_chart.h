// `fly --plot`: the altitude and the vertical speed of each vessel against time, in one SVG.
//
// Both value axes are symmetric-logarithmic (logarithmic above 1 m and 1 m/s, linear through
// zero), so the whole fall and its last metres share one panel. The time axis gives each
// vessel's final approach (its last 20 m down to a few seconds after touchdown) a close-up
// segment of its own. Events are marked on the curves and labelled in rows above them.
#pragma once

#include <string>
#include <vector>

#include "sim/outputs/event_recorder.h"
#include "sim/runtime/simulation.h"

namespace sim::cli {

struct ChartSample {
  double t_s = 0;
  double alt_m = 0;
  double vVert_m_s = 0;  // radial, positive upwards
};

struct ChartSeries {
  std::string vessel;
  std::vector<ChartSample> samples;
};

class FlightChart {
 public:
  // One series per vessel that the simulation holds now.
  explicit FlightChart(const Simulation& simulation);

  // Adds the present state of every vessel, keeping samples at least 0.01 s apart and always
  // the latest. A vessel at rest on the ground keeps only its first and latest sample there.
  void sample(const Simulation& simulation);

  const std::vector<ChartSeries>& series() const { return series_; }

  // The chart; `title` names the scenario.
  std::string svg(const std::string& title, const EventRecorder& events) const;

 private:
  std::vector<ChartSeries> series_;
  std::vector<const Vessel*> vessels_;
  std::vector<bool> restingSampled_;
};

}  // namespace sim::cli
