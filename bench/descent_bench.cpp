// The whole default descent, from the scenario file to the last vessel landed, on one core:
// simulated seconds per wall second, and the process's peak memory.
//   DefaultDescent/Frames      the host's frame loop alone, the call log off;
//   DefaultDescent/FlyCommand  `nerova-sim fly` in process, with no file written;
//   DefaultDescent/AllOutputs  the same writing --events, --calls and --save.
// The bar is 1e5 simulated seconds per wall second, the goal 1e6.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "sim/cli/fly_command.h"
#include "sim/runtime/simulation.h"
#include "sim/runtime/world_step.h"
#include "sim/scenario/scenario_file.h"

namespace {

namespace fs = std::filesystem;

constexpr double step_s = 0.01;
constexpr double maxFlight_s = 3600;
constexpr double bytesPerKibibyte = 1024;

const fs::path addonRoot = NEROVA_ADDON_DIR;
const fs::path descentFile = addonRoot / "Scenarios/Nerova/Descent.scn";

bool allLanded(const sim::Simulation& simulation) {
  for (const auto& vessel : simulation.vessels())
    if (vessel->status != sim::FlightStatus::Landed) return false;
  return true;
}

// Flies the default descent to the end; returns the simulated seconds flown.
double flyDescent() {
  sim::Simulation simulation(addonRoot / "Modules");
  simulation.calls().enabled = false;
  sim::loadScenario(simulation, descentFile, addonRoot);
  sim::refreshFlightReadouts(simulation);
  const double start_s = simulation.time_s;
  while (!allLanded(simulation) && simulation.time_s - start_s < maxFlight_s)
    sim::stepWorld(simulation, step_s);
  return simulation.time_s - start_s;
}

void reportPeakMemory(benchmark::State& state) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / bytesPerKibibyte;
}

void setRate(benchmark::State& state, double flown_s) {
  state.counters["sim_s_per_wall_s"] = benchmark::Counter(
      flown_s * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["flown_s"] = flown_s;
  reportPeakMemory(state);
}

void frames(benchmark::State& state) {
  double flown_s = 0;
  for (auto _ : state) benchmark::DoNotOptimize(flown_s = flyDescent());
  setRate(state, flown_s);
}

// The command's own work on top of the frames: keys, event records, the timeline, and with
// files the JSON of every call.
void flyCommand(benchmark::State& state, bool withOutputs) {
  const double flown_s = flyDescent();
  const fs::path dir = fs::temp_directory_path() / "nerova-descent-bench";
  fs::create_directories(dir);
  sim::cli::FlyOptions options;
  options.root = addonRoot.string();
  if (withOutputs) {
    options.events = (dir / "events.jsonl").string();
    options.calls = (dir / "calls.jsonl").string();
    options.save = (dir / "end.scn").string();
  }
  for (auto _ : state) {
    std::ostringstream out, err;
    if (sim::cli::runFly(options, out, err) != 0) {
      state.SkipWithError(err.str().c_str());
      break;
    }
    benchmark::DoNotOptimize(out.str().size());
  }
  setRate(state, flown_s);
  fs::remove_all(dir);
}

BENCHMARK(frames)->Name("DefaultDescent/Frames")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(flyCommand, noFiles, false)
    ->Name("DefaultDescent/FlyCommand")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(flyCommand, allFiles, true)
    ->Name("DefaultDescent/AllOutputs")
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak memory of the whole run (ru_maxrss): %.1f MiB\n",
              static_cast<double>(usage.ru_maxrss) / bytesPerKibibyte);
  return 0;
}
