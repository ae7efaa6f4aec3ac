// What `fly` records of the flight frame by frame, for --trace, --plot and --replay.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "sim/cli/event_recorder.h"
#include "sim/cli/flight_chart.h"
#include "sim/cli/fly_command.h"
#include "sim/cli/replay_recorder.h"
#include "sim/cli/trace_writer.h"
#include "sim/runtime/output_file.h"

namespace sim::cli {

class FlightWatch {
 public:
  // Takes the state before the first step. Throws HostError on a bad --trace-every or a trace,
  // plot or replay file that cannot be created.
  FlightWatch(const FlyOptions& options, const Simulation& simulation);

  // After each step; `events` are the flight's events so far.
  void afterStep(const Simulation& simulation, const EventRecorder& events);
  // After the last step: the trace's last rows, then the chart and the replay page, titled
  // after the scenario.
  void finish(const Simulation& simulation, const EventRecorder& events,
              const std::filesystem::path& scenario, const std::filesystem::path& root);

 private:
  long step_ = 0;
  std::optional<TraceWriter> trace_;
  std::optional<FlightChart> chart_;
  std::optional<OutputFile> plotFile_;  // opened at the start, so a bad target fails early
  std::optional<ReplayRecorder> replay_;
  std::optional<OutputFile> replayFile_;
};

// "Descent (Scenarios/Nerova/Descent.scn)": the scenario's name and its place in the tree.
std::string scenarioTitle(const std::filesystem::path& scenario, const std::filesystem::path& root);

}  // namespace sim::cli
