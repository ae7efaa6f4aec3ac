// Cost of one clbkPostStep of a capsule from the built plug-in with both chutes out, the host
// calls it makes included (GetAltitude, GetMachNumber, and with a visual the two canopy
// turns), as the frame loop dispatches it. The capsule sits at 5 km and Mach 0.3, where the
// sequencer has nothing left to do in that band. Headless is how `nerova-sim fly` runs by
// default; with a visual the host turns its copy of each canopy mesh (a turn by 0 leaves the
// copy as it is).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

#include "sim/runtime/call_log.h"
#include "sim/runtime/scenario_block.h"
#include "sim/runtime/simulation.h"

namespace {

constexpr double step_s = 0.01;
constexpr double altitude_m = 5000;
constexpr double mach = 0.3;

struct CapsuleUnderChutes {
  sim::Simulation simulation{std::filesystem::path(NEROVA_ADDON_DIR) / "Modules"};
  sim::Vessel* vessel = nullptr;

  explicit CapsuleUnderChutes(bool withVisual) {
    simulation.calls().enabled = false;
    vessel =
        &simulation.createVessel("Nerova", "NerovaCapsule", simulation.module("nerova_capsule"));
    sim::ScenarioBlockReader reader({"MESHNAME Nerova\\Capsule", "DOORMESHNAME Nerova\\ShuteDoor",
                                     "SHUTENAME01 Nerova\\MainShute",
                                     "SHUTENAME02 Nerova\\BrakeShute", "SHUTEDOOR 1",
                                     "BRAKESHUTE 1", "BSINDEX 2", "MAINSHUTE 1", "MSINDEX 3"});
    simulation.dispatch(vessel, [&] { vessel->callbacks()->clbkLoadStateEx(&reader, nullptr); });
    if (withVisual) simulation.createVisual(*vessel);
    vessel->altitude_m = altitude_m;
    vessel->mach = mach;
  }

  void postStep() {
    simulation.time_s += step_s;
    VESSEL2* callbacks = vessel->callbacks();
    simulation.dispatch(
        vessel, [&] { callbacks->clbkPostStep(simulation.time_s, step_s, simulation.mjd); });
  }
};

void BM_CapsulePostStep(benchmark::State& state) {
  const bool withVisual = state.range(0) != 0;
  CapsuleUnderChutes capsule(withVisual);
  for (auto _ : state) capsule.postStep();
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(withVisual ? "with a visual" : "headless");
}
BENCHMARK(BM_CapsulePostStep)->ArgName("visual")->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
