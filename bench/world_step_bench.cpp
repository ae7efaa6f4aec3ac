// Cost of one frame of the host's loop, for N free vessels built directly as records: half of
// them (or none, for the plain-body runs) lifting bodies like the capsule (the capsule's
// coefficient function, two drag elements, four idle engines on a tank, touchdown points), half
// plain bodies like the shells. Each falls from 9 km; a vessel that has fallen below 1 km is put
// back up, so that every frame integrates every vessel. Reports frames/s and, for dt = 0.01 s, the
// time acceleration (simulated seconds per wall second).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "capsule/airfoil_coefficients.h"
#include "sim/flight/planet.h"
#include "sim/runtime/simulation.h"
#include "sim/runtime/vessel_record.h"
#include "sim/runtime/world_step.h"

namespace {

constexpr double frameStep_s = 0.01;
constexpr double startAltitude_m = 9000;
constexpr double floorAltitude_m = 1000;

double brakeChuteDrag = 0.7;
double mainChuteDrag = 0;

void addTouchdownPoints(sim::Vessel& v) {
  sim::TouchdownPoints td;
  td.points = {VECTOR3{0, -0.6, -0.7}, VECTOR3{-0.866025, 0.9, -0.7}, VECTOR3{0.866025, 0.9, -0.7}};
  td.stiffness_N_per_m = 20 * v.caps.emptyMass_kg;
  td.damping_N_s_per_m = 0.1 * td.stiffness_N_per_m;
  v.touchdown = td;
}

void makeLiftingBody(sim::Vessel& v) {
  v.caps.size_m = 1.2;
  v.caps.emptyMass_kg = 2800;
  v.caps.pmi_m2 = VECTOR3{0.73, 0.73, 0.42};
  v.caps.rotDrag = {0.7, 0.7, 0.3};
  addTouchdownPoints(v);
  auto airfoil = std::make_unique<sim::Airfoil>();
  airfoil->owner = &v;
  airfoil->ref = {0, 0.4, 0.9};
  airfoil->coefficients = &capsule::airfoilCoefficients;
  airfoil->chord_m = 3.5;
  airfoil->area_m2 = 3;
  v.airfoils.push_back(std::move(airfoil));
  v.dragElements.push_back({&brakeChuteDrag, 14, {-0.467, 0.862, 0.496}});
  v.dragElements.push_back({&mainChuteDrag, 1000, {0, 0.4, 1.0}});
  auto tank = std::make_unique<sim::Propellant>();
  tank->owner = &v;
  tank->maxMass_kg = tank->mass_kg = 25.76;
  for (int i = 0; i < 4; ++i) {
    auto engine = std::make_unique<sim::Thruster>();
    engine->owner = &v;
    engine->dir = {0, -0.65, 0.52};
    engine->maxThrust_N = 41867;
    engine->tank = tank.get();
    engine->isp0 = 2600;
    v.thrusters.push_back(std::move(engine));
  }
  v.tanks.push_back(std::move(tank));
}

void makePlainBody(sim::Vessel& v) {
  v.caps.size_m = 1;
  v.caps.emptyMass_kg = 100;
  addTouchdownPoints(v);
}

void putUp(sim::Vessel& v, int i) {
  v.body = {};
  v.body.pos_planet = {sim::flight::earthRadius_m + startAltitude_m, 10.0 * i, 0};
  v.body.vel_planet = {-80, 5, 0};
  v.body.angvel_vessel = {0.01, 0.02, 0};
}

// Lifting bodies and plain bodies in turn, the first a lifting body, or plain bodies only.
void runFrames(benchmark::State& state, bool plainOnly) {
  sim::Simulation simulation;
  simulation.calls().enabled = false;
  std::vector<std::unique_ptr<sim::Vessel>> owned;
  std::vector<sim::Vessel*> vessels;
  for (int i = 0; i < state.range(0); ++i) {
    owned.push_back(std::make_unique<sim::Vessel>());
    !plainOnly&& i % 2 == 0 ? makeLiftingBody(*owned.back()) : makePlainBody(*owned.back());
    putUp(*owned.back(), i);
    vessels.push_back(owned.back().get());
  }
  for (auto _ : state) {
    sim::stepWorld(simulation, vessels, frameStep_s);
    for (std::size_t i = 0; i < vessels.size(); ++i)
      if (vessels[i]->altitude_m < floorAltitude_m) putUp(*vessels[i], static_cast<int>(i));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["x real time"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * frameStep_s, benchmark::Counter::kIsRate);
}

void BM_WorldFrame(benchmark::State& state) {
  runFrames(state, false);
}
BENCHMARK(BM_WorldFrame)->Arg(1)->Arg(3)->Arg(10);

void BM_PlainBodyFrame(benchmark::State& state) {
  runFrames(state, true);
}
BENCHMARK(BM_PlainBodyFrame)->Arg(1)->Arg(3);

}  // namespace

BENCHMARK_MAIN();
