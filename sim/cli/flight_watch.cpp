/*
 * Fans one flight out to as many as three recorders, a trace, a chart and a replay, each present
 * when its output file was asked for. The constructor takes the starting state, afterStep follows
 * each world step, and finish turns what was gathered into file contents, so they must be called
 * in that order. step_ counts the steps and tells the trace where in the flight it is.
 */
#include "sim/cli/flight_watch.h"

#include "sim/replay/replay_page.h"
#include "sim/runtime/host_error.h"

namespace sim::cli {

FlightWatch::FlightWatch(const FlyOptions& options, const Simulation& simulation, OutputFile* trace,
                         OutputFile* plot, OutputFile* replay)
    : plotFile_(plot), replayFile_(replay) {
  if (options.traceEvery < 1)
    throw HostError("bad --trace-every " + std::to_string(options.traceEvery) +
                    ": want a whole number of steps >= 1");
  if (trace != nullptr) trace_.emplace(*trace, simulation, options.traceEvery);
  if (plot != nullptr) chart_.emplace(simulation);
  if (replay != nullptr) replay_.emplace(simulation);
  // Step 0 is sampled here, before any afterStep call, so the trace and the chart begin with the
  // starting state.
  if (trace_) trace_->sample(simulation, step_);
  if (chart_) chart_->sample(simulation);
}

void FlightWatch::afterStep(const Simulation& simulation, const EventRecorder& events) {
  ++step_;
  if (trace_) trace_->sample(simulation, step_);
  if (chart_) chart_->sample(simulation);
  if (replay_) replay_->afterStep(simulation, events.events().size());
}

void FlightWatch::finish(const Simulation& simulation, const EventRecorder& events,
                         const std::filesystem::path& scenario, const std::filesystem::path& root) {
  if (trace_) trace_->finish(simulation, step_);
  const std::string title = scenarioTitle(scenario, root);
  if (chart_) plotFile_->write(chart_->svg(title, events));
  if (replay_) {
    replay_->finish(simulation);
    replayFile_->write(replayPage(*replay_, events, title));
  }
}

std::string scenarioTitle(const std::filesystem::path& scenario,
                          const std::filesystem::path& root) {
  std::error_code error;
  const auto relative = std::filesystem::relative(scenario, root, error);
  // A scenario outside the root gives a relative path starting with "..", such as
  // "../Other/A.scn"; then, or on an error, the path is shown as given.
  const bool inside = !error && !relative.empty() && *relative.begin() != "..";
  return scenario.stem().string() + " (" + (inside ? relative : scenario).generic_string() + ")";
}

}  // namespace sim::cli
