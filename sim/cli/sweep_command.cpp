#include "sim/cli/sweep_command.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <thread>

#include "sim/cli/command_options.h"
#include "sim/cli/fly_command.h"
#include "sim/runtime/host_error.h"
#include "sim/scenario/scenario_file.h"
#include "sim/sweep/descent_run.h"
#include "sim/sweep/dispersed_start.h"
#include "sim/sweep/dispersion_file.h"
#include "sim/sweep/progress_line.h"
#include "sim/sweep/run_table.h"
#include "sim/sweep/sweep_files.h"

namespace sim::cli {
namespace {

namespace fs = std::filesystem;

constexpr auto progressInterval = std::chrono::milliseconds(250);

// Flies the runs given on `jobs` threads; each row is written into its own slot.
std::vector<std::string> flyRuns(const Simulation& modules, const SweepScenario& scenario,
                                 const Dispersions& dispersions, std::uint64_t seed,
                                 const std::vector<std::uint64_t>& runs, unsigned jobs,
                                 const std::vector<std::string>& vesselNames,
                                 const LandingFrame& frame, ProgressLine& progress) {
  std::vector<std::string> lines(runs.size());
  std::atomic<std::size_t> next{0}, done{0};
  auto work = [&] {
    for (std::size_t at = next++; at < runs.size(); at = next++) {
      const RunInputs inputs = drawRunInputs(dispersions, seed, runs[at]);
      const RunOutcome outcome = flyRun(modules, scenario, inputs);
      lines[at] = runTableLine(runRow(runs[at], inputs, outcome, vesselNames, frame));
      ++done;
    }
  };
  std::vector<std::thread> workers;
  for (unsigned j = 0; j < jobs; ++j) workers.emplace_back(work);
  while (done.load() < runs.size()) {
    progress.show(done.load());
    std::this_thread::sleep_for(progressInterval);
  }
  for (auto& worker : workers) worker.join();
  progress.finish();
  return lines;
}

int sweep(const SweepOptions& options, std::ostream& out, bool showProgress) {
  if (options.runs == 0) throw HostError("want --runs N with N >= 1");
  if (options.runs > LLONG_MAX || options.seed > LLONG_MAX)
    throw HostError("--runs and --seed go up to " + std::to_string(LLONG_MAX));
  checkStep(options.dt_s);
  if (options.only >= 0 && static_cast<std::uint64_t>(options.only) >= options.runs)
    throw HostError("--only " + std::to_string(options.only) + " is not a run of --runs " +
                    std::to_string(options.runs));
  const Shard shard = parseShard(options.shard);
  const fs::path root = resolveAddonRoot(options.root);
  const fs::path scenarioFile = resolveScenario(options.scenario, root);
  const fs::path dispersionsFile = options.dispersions.empty()
                                       ? root / defaultDispersions
                                       : resolveScenario(options.dispersions, root);
  std::string dispersionsText;
  const Dispersions dispersions = loadDispersions(dispersionsFile.string(), &dispersionsText);

  if (options.only >= 0) {
    FlyOptions fly;
    fly.scenario = scenarioFile.string();
    fly.root = root.string();
    fly.dt_s = options.dt_s;
    const RunInputs inputs =
        drawRunInputs(dispersions, options.seed, static_cast<std::uint64_t>(options.only));
    fly.prepareStart = [inputs](Simulation& simulation) { applyRunInputs(simulation, inputs); };
    return runFly(fly, out, out);
  }
  prepareOutDir(options.out);

  SweepScenario scenario{readWhole(scenarioFile, "scenario file"), scenarioFile.string(), root,
                         options.dt_s, maxFlight_s};
  // Loads every module once, before any thread starts, and keeps them loaded.
  Simulation modules(root / "Modules");
  modules.calls().enabled = false;
  const ScenarioDocument document =
      loadScenarioText(modules, scenario.text, scenario.fileName, root);
  refuseStuckClock(document, modules, options.dt_s, modules.time_s + maxFlight_s);
  const RunOutcome reference = flyRun(modules, scenario, {});
  if (reference.status != RunStatus::Ok)
    throw HostError("the undispersed flight does not land: " + reference.detail, scenario.fileName);
  std::vector<std::string> vesselNames;
  for (const VesselOutcome& vessel : reference.vessels) vesselNames.push_back(vessel.name);
  const LandingFrame frame = landingFrameAt(reference.vessels.front().pos_fixed);

  std::vector<std::uint64_t> runs;
  for (std::uint64_t i = shard.index; i < options.runs; i += shard.count) runs.push_back(i);
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const unsigned jobs = static_cast<unsigned>(std::min<std::uint64_t>(
      options.jobs == 0 ? cores : options.jobs, std::max<std::size_t>(1, runs.size())));
  ProgressLine progress(out, showProgress, runs.size());
  const auto start = std::chrono::steady_clock::now();
  const std::vector<std::string> lines = flyRuns(modules, scenario, dispersions, options.seed, runs,
                                                 jobs, vesselNames, frame, progress);
  const double elapsed_s =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  std::string runsText = runTableHeader(vesselNames);
  std::size_t failed = 0;
  for (const std::string& line : lines) {
    runsText += line;
    if (line.find(",ok,") == std::string::npos) ++failed;
  }
  const Manifest manifest{scenarioFile.filename().string(),
                          digestOf(scenario.text),
                          dispersionsFile.filename().string(),
                          digestOf(dispersionsText),
                          options.seed,
                          options.runs,
                          formatStep(options.dt_s),
                          shard};
  writeResults(options.out, manifest, runsText);
  char rate[64];
  std::snprintf(rate, sizeof rate, "%.1f s, %.1f runs/s", elapsed_s,
                elapsed_s > 0 ? static_cast<double>(runs.size()) / elapsed_s : 0.0);
  out << "sweep: " << runs.size() << " runs flown, " << failed << " failed, on " << jobs
      << " threads in " << rate << "; results in " << options.out << "\n";
  return 0;
}

}  // namespace

int runSweep(const SweepOptions& options, std::ostream& out, std::ostream& err, bool showProgress) {
  return guarded("sweep", err, [&] { return sweep(options, out, showProgress); });
}

}  // namespace sim::cli
