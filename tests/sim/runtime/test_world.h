// A world of vessel records built directly, without modules, stepped by the host's frame
// loop, with every host event kept.
#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "sim/flight/earth_frame.h"
#include "sim/flight/planet.h"
#include "sim/runtime/simulation.h"
#include "sim/runtime/vessel_record.h"
#include "sim/runtime/world_step.h"

namespace test {

struct SeenEvent {
  std::string kind;
  const sim::Vessel* vessel = nullptr;
  double t = 0;
  double value = 0;
  int index = -1;
};

class TestWorld {
 public:
  TestWorld() {
    simulation.calls().enabled = false;
    simulation.onEvent = [this](const sim::HostEvent& e) {
      events.push_back({std::string(e.kind), e.vessel, simulation.time_s, e.value, e.index});
    };
  }

  sim::Vessel& add(const std::string& name) {
    owned_.push_back(std::make_unique<sim::Vessel>());
    sim::Vessel& vessel = *owned_.back();
    vessel.id = static_cast<int>(owned_.size()) - 1;
    vessel.name = name;
    vessels_.push_back(&vessel);
    return vessel;
  }

  void step(double dt_s) { sim::stepWorld(simulation, vessels_, dt_s); }
  void run(double duration_s, double dt_s) {
    const long steps = std::lround(duration_s / dt_s);
    for (long i = 0; i < steps; ++i) step(dt_s);
  }

  std::vector<SeenEvent> named(const std::string& kind) const {
    std::vector<SeenEvent> found;
    for (const SeenEvent& e : events)
      if (e.kind == kind) found.push_back(e);
    return found;
  }

  sim::Simulation simulation;
  std::vector<SeenEvent> events;

 private:
  std::vector<std::unique_ptr<sim::Vessel>> owned_;
  std::vector<sim::Vessel*> vessels_;
};

// The velocity of the ground (and of still air) at a point, at the world's date.
inline Eigen::Vector3d groundVelocity(const TestWorld& world, const Eigen::Vector3d& pos_planet) {
  return sim::flight::surfaceVelocity_planet(sim::flight::earthFrameAt(world.simulation.mjd),
                                             pos_planet);
}

// A position this far above the mean radius on the planet's x axis (on the equator).
inline Eigen::Vector3d above(double alt_m) {
  return {sim::flight::earthRadius_m + alt_m, 0, 0};
}

}  // namespace test
