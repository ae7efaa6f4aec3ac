// The files that `fly` writes: opened before the flight, so that a target that cannot be
// written is refused before any time is spent flying, and committed together at the end, so
// that each file appears whole or not at all and none replaces its target unless all can.
#pragma once

#include <map>
#include <string>

#include "sim/runtime/output_set.h"
#include "sim/runtime/simulation.h"
#include "sim/scenario/scenario_file.h"

namespace sim::cli {

class EventRecorder;

struct FlyTargets {
  std::string save;    // the whole scenario at the end
  std::string events;  // JSON Lines, one per event
  std::string calls;   // JSON Lines, one per module-to-host call
  std::string trace;   // CSV, written by the flight's watch
  std::string plot;    // SVG, written by the flight's watch
  std::string replay;  // HTML, written by the flight's watch
};

class FlyOutputs {
 public:
  // Opens every named target. Throws HostError naming the target that cannot be written or
  // that two outputs (or an output and stdout or stderr) share.
  explicit FlyOutputs(const FlyTargets& targets);

  bool wantsCalls() const { return calls_ != nullptr; }
  OutputFile* trace() { return trace_; }
  OutputFile* plot() { return plot_; }
  OutputFile* replay() { return replay_; }
  // Writes the calls logged so far and empties the log, so that the log stays small however
  // long the flight.
  void drainCalls(Simulation& simulation);
  // Writes the scenario (through every vessel's save callback), the events and the remaining
  // calls, then commits every file, the trace, the plot and the replay among them.
  void commit(Simulation& simulation, const ScenarioDocument& document,
              const EventRecorder& recorder);

 private:
  OutputFile* open(const char* option, const std::string& target);

  OutputSet files_;
  OutputFile* save_ = nullptr;
  OutputFile* events_ = nullptr;
  OutputFile* calls_ = nullptr;
  OutputFile* trace_ = nullptr;
  OutputFile* plot_ = nullptr;
  OutputFile* replay_ = nullptr;
  std::map<int, std::string> vesselNames_;
};

}  // namespace sim::cli
