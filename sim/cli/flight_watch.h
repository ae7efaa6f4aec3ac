// What `fly` records of the flight frame by frame, for --trace, --plot and --replay.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "sim/cli/fly_command.h"
#include "sim/outputs/event_recorder.h"
#include "sim/outputs/flight_chart.h"
#include "sim/outputs/trace_writer.h"
#include "sim/replay/replay_recorder.h"
#include "sim/runtime/output_file.h"

namespace sim::cli {

class FlightWatch {
 public:
  // Takes the state before the first step. `trace`, `plot` and `replay` are the files to write
  // into, null when not asked for. Throws HostError on a bad --trace-every.
  FlightWatch(const FlyOptions& options, const Simulation& simulation, OutputFile* trace,
              OutputFile* plot, OutputFile* replay);

  // After each step; `events` are the flight's events so far.
  void afterStep(const Simulation& simulation, const EventRecorder& events);
  // After the last step: the trace's last rows, then the chart and the replay page, titled
  // after the scenario. The files are committed by their owner.
  void finish(const Simulation& simulation, const EventRecorder& events,
              const std::filesystem::path& scenario, const std::filesystem::path& root);

 private:
  long step_ = 0;
  std::optional<TraceWriter> trace_;
  std::optional<FlightChart> chart_;
  OutputFile* plotFile_ = nullptr;
  std::optional<ReplayRecorder> replay_;
  OutputFile* replayFile_ = nullptr;
};

// "Descent (Scenarios/Nerova/Descent.scn)": the scenario's name and its place in the tree.
std::string scenarioTitle(const std::filesystem::path& scenario, const std::filesystem::path& root);

}  // namespace sim::cli
