// A run's dispersed start: the first vessel of the scenario (the capsule), or the carrier it
// rides on, with its riders moved, turned and spun by the run's inputs, and the wind set.
#pragma once

#include "sim/runtime/simulation.h"
#include "sim/sweep/run_generator.h"

namespace sim::cli {

// The vessel a run's start moves: the first vessel, or the outermost carrier it rides on,
// whatever the order of their blocks. Null when there is no vessel.
Vessel* dispersedVessel(const Simulation& simulation);

// Applies `inputs` to a loaded simulation, before its first step: the dispersed vessel's
// altitude along the local vertical, its speed along its velocity (straight down when it is at
// rest), its attitude turned about a horizontal axis, its angular velocity; its riders are placed
// on it again; the simulation's wind. Readouts are refreshed. Zero inputs change nothing.
void applyRunInputs(Simulation& simulation, const RunInputs& inputs);

}  // namespace sim::cli
