// The files that `fly` writes: opened before the flight, so that a target that cannot be
// written is refused before any time is spent flying, and committed together at the end, so
// that each file appears whole or not at all.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "sim/runtime/output_file.h"
#include "sim/runtime/simulation.h"
#include "sim/scenario/scenario_file.h"

namespace sim::cli {

class EventRecorder;

struct FlyTargets {
  std::string save;    // the whole scenario at the end
  std::string events;  // JSON Lines, one per event
  std::string calls;   // JSON Lines, one per module-to-host call
};

class FlyOutputs {
 public:
  // Opens a temporary file beside each named target. Throws HostError naming the target
  // that cannot be written.
  explicit FlyOutputs(const FlyTargets& targets);

  bool wantsCalls() const { return calls_.has_value(); }
  // Writes the calls logged so far and empties the log, so that the log stays small however
  // long the flight.
  void drainCalls(Simulation& simulation);
  // Writes the scenario (through every vessel's save callback), the events and the remaining
  // calls, then renames every file over its target.
  void commit(Simulation& simulation, const ScenarioDocument& document,
              const EventRecorder& recorder);

 private:
  std::optional<OutputFile> save_;
  std::optional<OutputFile> events_;
  std::optional<OutputFile> calls_;
  std::map<int, std::string> vesselNames_;
};

}  // namespace sim::cli
