// What fly --replay's recorder adds to each step when a vessel carries a large mesh that the
// host never turns: the capsule's hull replaced by one of 10^6 vertices, in the default descent
// with a visual for every vessel.
//   ReplayRecorder/StepOnly      stepWorld alone (the base line);
//   ReplayRecorder/StepAndRecord stepWorld and the recorder's afterStep.
// The recorder looks at a copy's vertices only when its revision is new, so the two should
// differ by the cost of the samples, whatever the mesh's size.
#include <benchmark/benchmark.h>

#include <memory>

#include "sim/replay/replay_recorder.h"
#include "sim/runtime/simulation.h"
#include "sim/runtime/visual_meshes.h"
#include "sim/runtime/world_step.h"
#include "sim/scenario/scenario_file.h"

namespace {

constexpr std::size_t largeMeshVertices = 1'000'000;
constexpr double step_s = 0.01;

struct LargeMeshFlight {
  LargeMeshFlight() : simulation(std::filesystem::path(NEROVA_ADDON_DIR) / "Modules") {
    const std::filesystem::path root = NEROVA_ADDON_DIR;
    sim::loadScenario(simulation, root / "Scenarios/Nerova/Descent.scn", root);
    for (const auto& vessel : simulation.vessels()) simulation.createVisual(*vessel);
    sim::Vessel& capsule = *simulation.vessels().front();
    large.name = "Large";
    large.data.groups.resize(1);
    large.data.groups[0].vertices.resize(largeMeshVertices);
    for (std::size_t i = 0; i < largeMeshVertices; ++i)
      large.data.groups[0].vertices[i].pos = {static_cast<double>(i % 1000) * 1e-3,
                                              static_cast<double>(i / 1000) * 1e-3, 0};
    capsule.meshes[0].mesh = &large;
    sim::copySlotIntoVisuals(capsule, 0);
    sim::refreshFlightReadouts(simulation);
  }
  sim::Mesh large;
  sim::Simulation simulation;
};

void steps(benchmark::State& state, bool record) {
  auto flight = std::make_unique<LargeMeshFlight>();
  sim::cli::ReplayRecorder recorder(flight->simulation);
  for (auto _ : state) {
    sim::stepWorld(flight->simulation, step_s);
    if (record) recorder.afterStep(flight->simulation, 0);
  }
  state.counters["shapes_kept"] = static_cast<double>(recorder.shapes().size());
}

BENCHMARK_CAPTURE(steps, step_only, false)
    ->Name("ReplayRecorder/StepOnly")
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(steps, step_and_record, true)
    ->Name("ReplayRecorder/StepAndRecord")
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
