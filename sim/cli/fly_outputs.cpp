/*
 * Keeps the result files of a flight as optional members, where an empty target name means no
 * file. The constructor checks the targets and opens them, drainCalls moves the simulation's call
 * log into the calls file during the flight, and commit writes the rest and puts the files in
 * place. commit must come last, once the flight is over.
 */
#include "sim/cli/fly_outputs.h"

#include <filesystem>
#include <iterator>
#include <utility>

#include "sim/cli/call_json.h"
#include "sim/cli/event_recorder.h"
#include "sim/runtime/host_error.h"

namespace sim::cli {

namespace {

// Makes different spellings of a path equal, so "out/../a.json" and "a.json" match; it works on
// the text, so the file need not exist yet.
std::filesystem::path comparable(const std::string& target) {
  return std::filesystem::absolute(target).lexically_normal();
}

// Two outputs into one file would overwrite each other.
void refuseSharedTargets(const FlyTargets& targets) {
  const std::pair<const char*, const std::string*> named[] = {
      {"--save", &targets.save}, {"--events", &targets.events}, {"--calls", &targets.calls}};
  for (std::size_t i = 0; i < std::size(named); ++i)
    for (std::size_t j = i + 1; j < std::size(named); ++j)
      if (!named[i].second->empty() && !named[j].second->empty() &&
          comparable(*named[i].second) == comparable(*named[j].second))
        throw HostError(
            std::string(named[i].first) + " and " + named[j].first + " name the same file",
            *named[i].second);
}

}  // namespace

FlyOutputs::FlyOutputs(const FlyTargets& targets) {
  refuseSharedTargets(targets);
  if (!targets.save.empty()) save_.emplace(targets.save);
  if (!targets.events.empty()) events_.emplace(targets.events);
  if (!targets.calls.empty()) calls_.emplace(targets.calls);
}

void FlyOutputs::drainCalls(Simulation& simulation) {
  if (!calls_) return;
  for (const Call& call : simulation.calls().calls()) {
    auto name = vesselNames_.find(call.vessel);
    // An unknown id refreshes the names of all current vessels. Entries are not erased, so a
    // vessel that has since gone keeps its name here; a negative id gets an empty one.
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
  // Every write comes before the first commit, so a failure while writing replaces no target.
  if (save_) save_->write(scenarioText(simulation, document));
  if (events_) events_->write(recorder.jsonLines());
  drainCalls(simulation);  // the save callbacks' calls among them
  if (save_) save_->commit();
  if (events_) events_->commit();
  if (calls_) calls_->commit();
}

}  // namespace sim::cli
