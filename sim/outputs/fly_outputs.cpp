/*
 * Turns the command's targets into files that are opened in the constructor, filled during the
 * flight and committed together. An empty target leaves a null pointer, which drainCalls and
 * commit test before they write. commit must come last, after the caller has written the trace,
 * the plot and the replay.
 */
#include "sim/outputs/fly_outputs.h"

#include <unistd.h>

#include "sim/outputs/call_json.h"
#include "sim/outputs/event_recorder.h"

namespace sim::cli {

OutputFile* FlyOutputs::open(const char* option, const std::string& target) {
  return target.empty() ? nullptr : &files_.add(option, target);
}

FlyOutputs::FlyOutputs(const FlyTargets& targets) {
  files_.guardStream(STDOUT_FILENO, "stdout");
  files_.guardStream(STDERR_FILENO, "stderr");
  save_ = open("--save", targets.save);
  events_ = open("--events", targets.events);
  calls_ = open("--calls", targets.calls);
  trace_ = open("--trace", targets.trace);
  plot_ = open("--plot", targets.plot);
  replay_ = open("--replay", targets.replay);
}

void FlyOutputs::drainCalls(Simulation& simulation) {
  if (calls_ == nullptr) return;
  for (const Call& call : simulation.calls().calls()) {
    auto name = vesselNames_.find(call.vessel);
    // Names are read again only when a vessel number is new and stay cached afterwards, so a
    // vessel that has since left the simulation keeps its name in later lines.
    if (name == vesselNames_.end() && call.vessel >= 0) {
      for (const auto& vessel : simulation.vessels()) vesselNames_[vessel->id] = vessel->name;
      name = vesselNames_.find(call.vessel);
    }
    calls_->write(callJsonLine(call, name == vesselNames_.end() ? "" : name->second));
  }
  simulation.calls().clear();
}

void FlyOutputs::commit(Simulation& simulation, const ScenarioDocument& document,
                        const EventRecorder& recorder) {
  if (save_ != nullptr) save_->write(scenarioText(simulation, document));
  if (events_ != nullptr) events_->write(recorder.jsonLines());
  drainCalls(simulation);  // the save callbacks' calls among them
  files_.commit();
}

}  // namespace sim::cli
