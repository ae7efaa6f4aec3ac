// How the frame loop's cost grows with the number of vessels: N capsules in one scenario, each
// carrying its hatch door and heat shield as in the default descent, for N = 1, 10, 100 and
// 1000. The capsules start side by side, 50 m apart, at 12 km and fly the first 20 s, which
// take in the door's release and the brake chute in the 10 km band; every vessel is either
// integrated or placed on its parent at every step. Loading the scenario is not measured there.
// BM_FleetLoad measures the load alone (text to vessels, ATTACHED resolved), for N = 100, 1000,
// 10000 and 30000 (90 000 vessels). At the end it prints the cost per vessel-step for each N
// and its ratio to N = 1, and the load cost per vessel and its ratio to N = 100.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sim/runtime/simulation.h"
#include "sim/runtime/world_step.h"
#include "sim/scenario/scenario_file.h"

namespace {

namespace fs = std::filesystem;

constexpr double step_s = 0.01;
constexpr int stepsFlown = 2000;  // 20 s
constexpr int vesselsPerCapsule = 3;
constexpr double spacing_m = 50;
const fs::path addonRoot = NEROVA_ADDON_DIR;

std::string capsuleBlocks(int n) {
  const std::string name = "Nerova" + std::to_string(n);
  const std::string place =
      "  RPOS " + std::to_string(spacing_m * n) + " 6383010 0\n  RVEL 0 -220 0\n  AROT 90 0 0\n";
  return name + ":NerovaCapsule\n" + place +
         "  PRPLEVEL 0:1\n  MESHNAME Nerova\\Capsule\n  DOORMESHNAME Nerova\\ShuteDoor\n"
         "  SHUTENAME01 Nerova\\MainShute\n  SHUTENAME02 Nerova\\BrakeShute\nEND\n" +
         name + "Door:NerovaShuteDoor\n" + place + "  ATTACHED 0:1," + name +
         "\n  MESHNAME Nerova\\ShuteDoor\nEND\n" + name + "Shield:NerovaReentryShield\n" + place +
         "  ATTACHED 0:0," + name + "\n  MESHNAME Nerova\\ReentryShield\nEND\n";
}

std::string fleetScenario(int capsules) {
  std::string text = "BEGIN_ENVIRONMENT\n  Date MJD 51544.5\nEND_ENVIRONMENT\nBEGIN_SHIPS\n";
  for (int n = 0; n < capsules; ++n) text += capsuleBlocks(n);
  return text + "END_SHIPS\n";
}

void BM_Fleet(benchmark::State& state) {
  const int capsules = static_cast<int>(state.range(0));
  const std::string text = fleetScenario(capsules);
  for (auto _ : state) {
    state.PauseTiming();
    auto simulation = std::make_unique<sim::Simulation>(addonRoot / "Modules");
    simulation->calls().enabled = false;
    sim::loadScenarioText(*simulation, text, "fleet.scn", addonRoot);
    sim::refreshFlightReadouts(*simulation);
    state.ResumeTiming();
    for (int i = 0; i < stepsFlown; ++i) sim::stepWorld(*simulation, step_s);
    state.PauseTiming();
    simulation.reset();
    state.ResumeTiming();
  }
  const double vesselSteps = static_cast<double>(stepsFlown) * capsules * vesselsPerCapsule;
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(vesselSteps));
  state.counters["vessels"] = capsules * vesselsPerCapsule;
}
BENCHMARK(BM_Fleet)
    ->ArgName("capsules")
    ->Arg(1)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond);

void BM_FleetLoad(benchmark::State& state) {
  const int capsules = static_cast<int>(state.range(0));
  const std::string text = fleetScenario(capsules);
  for (auto _ : state) {
    auto simulation = std::make_unique<sim::Simulation>(addonRoot / "Modules");
    simulation->calls().enabled = false;
    sim::loadScenarioText(*simulation, text, "fleet.scn", addonRoot);
    state.PauseTiming();
    simulation.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * capsules * vesselsPerCapsule);
  state.counters["vessels"] = capsules * vesselsPerCapsule;
}
BENCHMARK(BM_FleetLoad)
    ->ArgName("capsules")
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(30000)
    ->Unit(benchmark::kMillisecond);

// The console report, remembering the wall time per iteration of each fleet size.
class FleetReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
        ms_per_run[run.run_name.function_name + "/" + run.run_name.args] =
            run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> ms_per_run;  // by "BM_Fleet/capsules:N"
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  FleetReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  constexpr double nsPerMs = 1e6;
  double single_ns = 0;
  std::printf("\ncost per vessel-step (%d steps, %d vessels per capsule):\n", stepsFlown,
              vesselsPerCapsule);
  for (const int capsules : {1, 10, 100, 1000}) {
    const auto found = reporter.ms_per_run.find("BM_Fleet/capsules:" + std::to_string(capsules));
    if (found == reporter.ms_per_run.end()) continue;
    const double ns = found->second * nsPerMs / (stepsFlown * capsules * vesselsPerCapsule);
    if (capsules == 1) single_ns = ns;
    std::printf("  %5d capsules: %7.1f ns per vessel-step", capsules, ns);
    if (single_ns > 0) std::printf(", %.2f x the cost at 1 capsule", ns / single_ns);
    std::printf("\n");
  }
  std::printf("\nload cost per vessel:\n");
  double smallest_us = 0;
  for (const int capsules : {100, 1000, 10000, 30000}) {
    const auto found =
        reporter.ms_per_run.find("BM_FleetLoad/capsules:" + std::to_string(capsules));
    if (found == reporter.ms_per_run.end()) continue;
    constexpr double usPerMs = 1e3;
    const double us = found->second * usPerMs / (capsules * vesselsPerCapsule);
    if (capsules == 100) smallest_us = us;
    std::printf("  %5d vessels: %6.2f us per vessel", capsules * vesselsPerCapsule, us);
    if (smallest_us > 0) std::printf(", %.2f x the cost at 300 vessels", us / smallest_us);
    std::printf("\n");
  }
  return 0;
}
