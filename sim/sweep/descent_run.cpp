/*
 * Flies one sweep run from loading to a result that can be tabulated. Each run builds its own
 * simulation, borrows the loaded modules, loads the scenario text, applies the dispersed inputs
 * and steps the world until every vessel is down, a state goes non-finite or the time cap is
 * reached. Touchdowns gathered by an event callback are then joined by vessel name with the final
 * states. Exceptions become an error outcome at the outermost call.
 */
#include "sim/sweep/descent_run.h"

#include <cmath>

#include "sim/runtime/host_error.h"
#include "sim/runtime/world_step.h"
#include "sim/scenario/scenario_file.h"
#include "sim/sweep/dispersed_start.h"

namespace sim::cli {
namespace {

bool allFinite(const Simulation& simulation) {
  for (const auto& vessel : simulation.vessels())
    if (!hasFiniteState(*vessel)) return false;
  return true;
}

// Positions are turned with the Earth frame at the final clock, so they name a place on the
// turning ground. A rider can be landed yet have no touchdown, since landing follows its carrier
// while touchdowns are looked up under its own name.
std::vector<VesselOutcome> outcomesOf(const Simulation& simulation,
                                      const std::map<std::string, Touchdown>& touchdowns) {
  std::vector<VesselOutcome> outcomes;
  const flight::EarthFrame earth = flight::earthFrameAt(simulation.mjd);
  for (const auto& vessel : simulation.vessels()) {
    VesselOutcome outcome;
    outcome.name = vessel->name;
    if (auto found = touchdowns.find(vessel->name); found != touchdowns.end())
      outcome.touchdown = found->second;
    outcome.pos_fixed = earth.toFixed(vessel->body.pos_planet);
    outcome.landed = isDown(*vessel);
    outcomes.push_back(std::move(outcome));
  }
  return outcomes;
}

RunOutcome fly(const Simulation& modules, const SweepScenario& scenario, const RunInputs& inputs) {
  Simulation simulation(scenario.root / "Modules");
  // Must come before the load, which asks the simulation for each class's module.
  simulation.shareModules(modules);
  simulation.calls().enabled = false;
  loadScenarioText(simulation, scenario.text, scenario.fileName, scenario.root);
  applyRunInputs(simulation, inputs);
  std::map<std::string, Touchdown> touchdowns;
  simulation.onEvent = [&](const HostEvent& event) {
    if (event.kind != "touchdown" || event.vessel == nullptr) return;
    // emplace leaves an existing entry alone, so a bounce does not overwrite the first contact.
    touchdowns.emplace(event.vessel->name, Touchdown{simulation.time_s, event.value,
                                                     groundSpeed_m_s(simulation, *event.vessel)});
  };

  RunOutcome outcome;
  const double end_s = simulation.time_s + scenario.maxFlight_s;
  // The slack keeps rounding in the summed clock from adding a step when the time is a hair below
  // the cap.
  while (simulation.time_s + clockSlack_s < end_s && !allLanded(simulation)) {
    stepWorld(simulation, scenario.dt_s);
    if (!allFinite(simulation)) {
      outcome.status = RunStatus::NonFinite;
      outcome.detail = "state not finite at t = " + std::to_string(simulation.time_s) + " s";
      break;
    }
  }
  // A non-finite run keeps its own status; only a run still marked Ok is tested for the cap.
  if (outcome.status == RunStatus::Ok && !allLanded(simulation)) {
    outcome.status = RunStatus::NotLanded;
    outcome.detail = "not landed within " + std::to_string(scenario.maxFlight_s) + " s";
  }
  outcome.vessels = outcomesOf(simulation, touchdowns);
  return outcome;
}

}  // namespace

bool isDown(const Vessel& vessel) {
  // The bound also ends the walk on a closed chain. A vessel 15 links below its outermost carrier
  // is still judged by it; with 16 links the answer is false.
  constexpr int deepestRiderChain = 16;  // children of children, as far as any assembly goes
  const Vessel* carrier = &vessel;
  for (int depth = 0; depth < deepestRiderChain; ++depth) {
    const Attachment* link = carrier->parentLink();
    if (link == nullptr) return carrier->status == FlightStatus::Landed;
    carrier = link->mate->owner;
  }
  return false;
}

// True for a simulation without vessels, so such a run ends at once as Ok.
bool allLanded(const Simulation& simulation) {
  for (const auto& vessel : simulation.vessels())
    if (!isDown(*vessel)) return false;
  return true;
}

std::string_view statusName(RunStatus status) {
  switch (status) {
    case RunStatus::Ok:
      return "ok";
    case RunStatus::NotLanded:
      return "not_landed";
    case RunStatus::NonFinite:
      return "non_finite";
    case RunStatus::Error:
      return "error";
  }
  return "error";
}

RunOutcome flyRun(const Simulation& modules, const SweepScenario& scenario,
                  const RunInputs& inputs) {
  try {
    return fly(modules, scenario, inputs);
  } catch (const HostError& error) {
    // An error outcome lists no vessels, as the simulation is already gone when the exception
    // arrives here.
    return {RunStatus::Error, error.where(), {}};
  } catch (const std::exception& error) {
    return {RunStatus::Error, error.what(), {}};
  }
}

}  // namespace sim::cli
