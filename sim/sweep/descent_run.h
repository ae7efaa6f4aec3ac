// One flight of a sweep: the scenario loaded afresh into its own simulation, its start
// dispersed, flown to landed as `fly` flies it, and what became of each vessel.
#pragma once

#include <Eigen/Core>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sim/outputs/event_recorder.h"
#include "sim/runtime/simulation.h"
#include "sim/sweep/run_generator.h"

namespace sim::cli {

// Landed itself, or riding on a vessel that is: a part never released comes down with its
// carrier.
bool isDown(const Vessel& vessel);
bool allLanded(const Simulation& simulation);

enum class RunStatus {
  Ok,         // every vessel landed
  NotLanded,  // some vessel was still flying at the cap
  NonFinite,  // a vessel's state stopped being a finite number
  Error,      // the scenario or a module refused the run
};
std::string_view statusName(RunStatus status);  // "ok", "not_landed", "non_finite", "error"

struct VesselOutcome {
  std::string name;
  std::optional<Touchdown> touchdown;                   // the first ground contact
  Eigen::Vector3d pos_fixed = Eigen::Vector3d::Zero();  // where it ends up, planet-fixed frame
  bool landed = false;
};

struct RunOutcome {
  RunStatus status = RunStatus::Ok;
  std::string detail;  // why the run failed; empty when it did not
  std::vector<VesselOutcome> vessels;
};

// The scenario of a sweep, read once.
struct SweepScenario {
  std::string text;
  std::string fileName;  // as named in messages
  std::filesystem::path root;
  double dt_s = 0.01;
  double maxFlight_s = 3600;
};

// Flies one run in a simulation of its own that uses `modules`' loaded modules. Never throws
// for what the run meets: a refusal or a failure becomes the outcome's status.
RunOutcome flyRun(const Simulation& modules, const SweepScenario& scenario,
                  const RunInputs& inputs);

}  // namespace sim::cli
