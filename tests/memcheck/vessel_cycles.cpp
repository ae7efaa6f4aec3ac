// A workload for the memory checker: vessels of each class created, loaded from a block,
// shown, stepped once and destroyed through their plug-ins, many times over; then the default
// descent flown to the end. Everything the host or a module allocates must be freed again.
//
//   vessel_cycles [cycles per class] [seconds of the descent] [add-on tree]
// Defaults: 1000 cycles, the descent until every vessel is landed, the build's add-on tree.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/runtime/host_error.h"
#include "sim/runtime/scenario_block.h"
#include "sim/runtime/simulation.h"
#include "sim/runtime/vessel_status.h"
#include "sim/runtime/world_step.h"
#include "sim/scenario/scenario_file.h"

namespace {

namespace fs = std::filesystem;

constexpr double step_s = 0.01;
constexpr double maxFlight_s = 3600;

struct VesselClass {
  const char* moduleName;
  const char* className;
  std::vector<std::string> block;  // a scenario block that the class reads
};

const VesselClass classes[] = {
    {"nerova_capsule",
     "NerovaCapsule",
     {"STATUS Orbiting Earth", "RPOS 0 6383010 0", "RVEL 0 -220 0", "AROT 90 0 0", "PRPLEVEL 0:1",
      "MESHNAME Nerova\\Capsule", "DOORMESHNAME Nerova\\ShuteDoor", "SHUTENAME01 Nerova\\MainShute",
      "SHUTENAME02 Nerova\\BrakeShute", "BRAKESHUTE 1", "BSINDEX 2"}},
    {"nerova_shute_door", "NerovaShuteDoor", {"RPOS 0 6383010 0", "MESHNAME Nerova\\ShuteDoor"}},
    {"nerova_reentry_shield",
     "NerovaReentryShield",
     {"RPOS 0 6383010 0", "MESHNAME Nerova\\ReentryShield"}},
};

void cycle(sim::Simulation& simulation, const VesselClass& kind) {
  sim::Vessel& vessel =
      simulation.createVessel("cycled", kind.className, simulation.module(kind.moduleName));
  sim::ScenarioBlockReader reader(kind.block);
  {
    sim::VesselStatus status(&reader);
    simulation.dispatch(&vessel, [&] { vessel.callbacks()->clbkLoadStateEx(&reader, &status); });
    std::vector<std::string> warnings;
    sim::applyVesselStatus(vessel, status, warnings);
  }
  simulation.createVisual(vessel);
  sim::stepWorld(simulation, step_s);
  simulation.destroyVessel(vessel);
}

bool allLanded(const sim::Simulation& simulation) {
  for (const auto& vessel : simulation.vessels())
    if (vessel->status != sim::FlightStatus::Landed) return false;
  return true;
}

double flyDefaultDescent(const fs::path& addonRoot, double until_s) {
  sim::Simulation simulation(addonRoot / "Modules");
  simulation.calls().enabled = false;
  sim::loadScenario(simulation, addonRoot / "Scenarios/Nerova/Descent.scn", addonRoot);
  sim::refreshFlightReadouts(simulation);
  while (!allLanded(simulation) && simulation.time_s < until_s) sim::stepWorld(simulation, step_s);
  return simulation.time_s;
}

}  // namespace

int main(int argc, char** argv) {
  const int cycles = argc > 1 ? std::atoi(argv[1]) : 1000;
  const double until_s = argc > 2 ? std::atof(argv[2]) : maxFlight_s;
  const fs::path addonRoot = argc > 3 ? fs::path(argv[3]) : fs::path(NEROVA_ADDON_DIR);
  try {
    for (const VesselClass& kind : classes) {
      sim::Simulation simulation(addonRoot / "Modules");
      simulation.calls().enabled = false;
      for (int i = 0; i < cycles; ++i) cycle(simulation, kind);
      std::printf("%s: %d create/destroy cycles\n", kind.className, cycles);
    }
    std::printf("default descent: %.2f s flown\n", flyDefaultDescent(addonRoot, until_s));
  } catch (const sim::HostError& error) {
    std::fprintf(stderr, "%s\n", error.where().c_str());
    return 2;
  }
  return 0;
}
