// The frame loop against its floors, each floor measured in the same run as the code it
// bounds, so that the ratios hold while other work shares the machine. Two vessels from the
// built plug-ins, each alone in its simulation, falling at 5 km: the hatch door (a plain body)
// and the capsule with both chutes out (a lifting body: airfoil, two drag elements, four idle
// engines on a tank).
//   ForceEvaluation/<vessel>/Literal    the force evaluation as the frame loop first had it
//                                       (literal_dynamics.h), the baseline;
//   ForceEvaluation/<vessel>/Runtime    the runtime's VesselDynamics;
//   ForceEvaluation/<vessel>/Reference  the same physics as straight-line code on plain
//                                       numbers, its constants read before the measurement;
//   HostOperation/<op>/Runtime          one host operation through a VESSEL, calls not logged;
//   HostOperation/<op>/Direct           the same work on the vessel record, called directly;
//   Frame/<vessel>                      one whole frame (stepWorld) of the lone vessel;
//   ModuleStep/<vessel>                 its module's clbkPreStep and clbkPostStep, dispatched
//                                       as the frame loop does.
// At the end it prints Runtime / Reference and Literal / Runtime for each force evaluation,
// Runtime / Direct for each host operation, and Frame / (2 ForceEvaluation + ModuleStep) for
// each vessel, each from the fastest repetition.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/literal_dynamics.h"
#include "sim/flight/planet.h"
#include "sim/runtime/simulation.h"
#include "sim/runtime/vessel_dynamics.h"
#include "sim/runtime/world_step.h"
#include "sim/scenario/scenario_file.h"

namespace {

namespace fs = std::filesystem;
namespace flight = sim::flight;

constexpr double step_s = 0.01;
constexpr double floorAltitude_m = 1000;  // a vessel that falls below is put back up
constexpr std::size_t stateCount = 64;    // states the force evaluations cycle through
const fs::path addonRoot = NEROVA_ADDON_DIR;

const char* const doorBlock =
    "NerovaDoor:NerovaShuteDoor\n  RPOS 0 6376010 0\n  RVEL 3 -40 1\n  AROT 90 10 0\n"
    "  MESHNAME Nerova\\ShuteDoor\nEND\n";
const char* const capsuleBlock =
    "Nerova:NerovaCapsule\n  RPOS 0 6376010 0\n  RVEL 3 -40 1\n  AROT 90 10 0\n"
    "  PRPLEVEL 0:1\n  MESHNAME Nerova\\Capsule\n  DOORMESHNAME Nerova\\ShuteDoor\n"
    "  SHUTENAME01 Nerova\\MainShute\n  SHUTENAME02 Nerova\\BrakeShute\n  SHUTEDOOR 1\n"
    "  BRAKESHUTE 1\n  BSINDEX 2\n  MAINSHUTE 1\n  MSINDEX 3\nEND\n";

// One vessel alone in its simulation, calls not logged, with the states it passes through
// on its first frames.
struct LoneVessel {
  std::unique_ptr<sim::Simulation> simulation;
  sim::Vessel* vessel = nullptr;
  flight::BodyState start;
  std::array<flight::BodyState, stateCount> states;

  explicit LoneVessel(const char* block) {
    simulation = std::make_unique<sim::Simulation>(addonRoot / "Modules");
    simulation->calls().enabled = false;
    const std::string text = std::string("BEGIN_SHIPS\n") + block + "END_SHIPS\n";
    sim::loadScenarioText(*simulation, text, "floor.scn", addonRoot);
    vessel = simulation->vessels().front().get();
    sim::refreshFlightReadouts(*simulation);
    start = vessel->body;
    for (flight::BodyState& state : states) {
      sim::stepWorld(*simulation, step_s);
      state = vessel->body;
    }
    putBackUp();
  }
  void putBackUp() {
    vessel->body = start;
    sim::refreshFlightReadouts(*vessel);
  }
};

LoneVessel& door() {
  static LoneVessel lone(doorBlock);
  return lone;
}
LoneVessel& capsule() {
  static LoneVessel lone(capsuleBlock);
  return lone;
}

// ---- The straight-line reference ----

// What the reference reads before it is measured: the vessel's constants, its mass, the air's
// trend at the step's start and the drag values of the step.
struct ReferenceInputs {
  double mass_kg, pmi[3], rotDrag[3], size_m, cs[3], cw[4], dt_s;
  double alt0_m, T0, dT, p0, dp, rho0, drho;
  bool lifting;
  double chord_m, area_m2, ref[3];
  AirfoilCoeffFunc coefficients;
  int elements;
  double dragTimesFactor[2], elementRef[2][3];
};

ReferenceInputs referenceInputs(const sim::Vessel& v) {
  ReferenceInputs in{};
  in.mass_kg = v.totalMass_kg();
  const VECTOR3 pmi = v.caps.effectivePmi();
  in.pmi[0] = pmi.x, in.pmi[1] = pmi.y, in.pmi[2] = pmi.z;
  in.rotDrag[0] = v.caps.rotDrag.x, in.rotDrag[1] = v.caps.rotDrag.y;
  in.rotDrag[2] = v.caps.rotDrag.z;
  in.size_m = v.caps.size_m;
  in.cs[0] = v.caps.crossSections_m2.x, in.cs[1] = v.caps.crossSections_m2.y;
  in.cs[2] = v.caps.crossSections_m2.z;
  in.cw[0] = v.caps.cwX, in.cw[1] = v.caps.cwY, in.cw[2] = v.caps.cwZPos;
  in.cw[3] = v.caps.cwZNeg;
  in.dt_s = step_s;
  const flight::AtmosphereTrend air =
      flight::atmosphereTrend(flight::altitudeOf(v.body.pos_planet));
  in.alt0_m = air.alt_m;
  in.T0 = air.air.temperature_K, in.dT = air.dTemperature_K_per_m;
  in.p0 = air.air.pressure_Pa, in.dp = air.dPressure_Pa_per_m;
  in.rho0 = air.air.density_kg_m3, in.drho = air.dDensity_kg_m3_per_m;
  in.lifting = !v.airfoils.empty();
  if (in.lifting) {
    const sim::Airfoil& airfoil = *v.airfoils.front();
    in.chord_m = airfoil.chord_m, in.area_m2 = airfoil.area_m2;
    in.ref[0] = airfoil.ref.x, in.ref[1] = airfoil.ref.y, in.ref[2] = airfoil.ref.z;
    in.coefficients = airfoil.coefficients;
    for (const sim::DragElement& element : v.dragElements) {
      if (in.elements == 2) break;
      in.dragTimesFactor[in.elements] = *element.drag * element.factor;
      in.elementRef[in.elements][0] = element.ref.x;
      in.elementRef[in.elements][1] = element.ref.y;
      in.elementRef[in.elements][2] = element.ref.z;
      ++in.elements;
    }
  }
  return in;
}

// The state's derivative: position and velocity rates, attitude rate (x, y, z, w), angular
// acceleration.
struct ReferenceRate {
  double dpos[3], dvel[3], datt[4], dw[3];
};

// The physics of the frame loop for this vessel, at its step's start (no ground near, engines
// idle), written out on plain numbers.
__attribute__((noinline)) void referenceRate(const ReferenceInputs& in, const flight::BodyState& s,
                                             ReferenceRate& out) {
  const double px = s.pos_planet.x(), py = s.pos_planet.y(), pz = s.pos_planet.z();
  const double vx = s.vel_planet.x(), vy = s.vel_planet.y(), vz = s.vel_planet.z();
  const double qx = s.att.x(), qy = s.att.y(), qz = s.att.z(), qw = s.att.w();
  const double wx = s.angvel_vessel.x(), wy = s.angvel_vessel.y(), wz = s.angvel_vessel.z();
  const double m = in.mass_kg;
  const double r = std::sqrt(px * px + py * py + pz * pz);
  const double dz = r - flight::earthRadius_m - in.alt0_m;
  const double T = in.T0 + in.dT * dz;
  const double rho = in.rho0 + in.drho * dz;
  // Airspeed in the vessel frame: the conjugate turn of the planet-frame velocity.
  const double ux = -qy * vz + qz * vy, uy = -qz * vx + qx * vz, uz = -qx * vy + qy * vx;
  const double ax = vx + 2 * (qw * ux - qy * uz + qz * uy);
  const double ay = vy + 2 * (qw * uy - qz * ux + qx * uz);
  const double az = vz + 2 * (qw * uz - qx * uy + qy * ux);
  const double speed = std::sqrt(ax * ax + ay * ay + az * az);
  const double inv = 1 / speed;
  const double ex = ax * inv, ey = ay * inv, ez = az * inv;
  const double q = 0.5 * rho * speed * speed;
  double fx = 0, fy = 0, fz = 0, tx = 0, ty = 0, tz = 0;
  if (!in.lifting) {
    const double cwZ = ez >= 0 ? in.cw[2] : in.cw[3];
    const double area = 0.5 * (in.cw[0] * in.cs[0] * std::abs(ex) +
                               in.cw[1] * in.cs[1] * std::abs(ey) + cwZ * in.cs[2] * std::abs(ez));
    fx = -q * area * ex, fy = -q * area * ey, fz = -q * area * ez;
    const double c = -in.size_m * m * rho;
    tx = c * in.rotDrag[0] * wx, ty = c * in.rotDrag[1] * wy, tz = c * in.rotDrag[2] * wz;
  } else {
    double cl, cm, cd;
    const double mach =
        speed / std::sqrt(flight::heatCapacityRatio * flight::machGasConstant_J_kgK * T);
    in.coefficients(std::atan2(-ay, az), mach, rho * speed * in.chord_m / 1.7894e-5, &cl, &cm, &cd);
    const double qS = q * in.area_m2;
    const double liftScale = 1 / std::sqrt(ay * ay + az * az);
    const double Fx = -cd * qS * ex, Fy = -cd * qS * ey + cl * qS * az * liftScale;
    const double Fz = -cd * qS * ez - cl * qS * ay * liftScale;
    fx += Fx, fy += Fy, fz += Fz;
    tx += Fy * in.ref[2] - Fz * in.ref[1], ty += Fz * in.ref[0] - Fx * in.ref[2];
    tz += Fx * in.ref[1] - Fy * in.ref[0];
    tx += cm * qS * in.chord_m;
    for (int i = 0; i < in.elements; ++i) {
      const double D = in.dragTimesFactor[i] * q;
      const double* p = in.elementRef[i];
      fx -= D * ex, fy -= D * ey, fz -= D * ez;
      tx -= D * (ey * p[2] - ez * p[1]), ty -= D * (ez * p[0] - ex * p[2]);
      tz -= D * (ex * p[1] - ey * p[0]);
    }
    const double offset = speed + 30;
    const double pa = 0.5 * rho * offset * offset * in.cs[1];
    tx -= std::min(pa * in.rotDrag[0], in.pmi[0] * m / in.dt_s) * wx;
    ty -= std::min(pa * in.rotDrag[1], in.pmi[1] * m / in.dt_s) * wy;
    tz -= std::min(pa * in.rotDrag[2], in.pmi[2] * m / in.dt_s) * wz;
  }
  // The force into the planet frame, gravity added.
  const double sx = qy * fz - qz * fy, sy = qz * fx - qx * fz, sz = qx * fy - qy * fx;
  const double g = -flight::earthGM_m3_s2 / (r * r * r);
  const double perMass = 1 / m;
  out.dvel[0] = (fx + 2 * (qw * sx + qy * sz - qz * sy)) * perMass + g * px;
  out.dvel[1] = (fy + 2 * (qw * sy + qz * sx - qx * sz)) * perMass + g * py;
  out.dvel[2] = (fz + 2 * (qw * sz + qx * sy - qy * sx)) * perMass + g * pz;
  out.dpos[0] = vx, out.dpos[1] = vy, out.dpos[2] = vz;
  // Left-handed frames: q' = q (0, -w) / 2.
  out.datt[0] = 0.5 * (-qw * wx - qy * wz + qz * wy);
  out.datt[1] = 0.5 * (-qw * wy - qz * wx + qx * wz);
  out.datt[2] = 0.5 * (-qw * wz - qx * wy + qy * wx);
  out.datt[3] = 0.5 * (qx * wx + qy * wy + qz * wz);
  const double* I = in.pmi;
  out.dw[0] = (tx * perMass - (I[1] - I[2]) * wy * wz) / I[0];
  out.dw[1] = (ty * perMass - (I[2] - I[0]) * wz * wx) / I[1];
  out.dw[2] = (tz * perMass - (I[0] - I[1]) * wx * wy) / I[2];
}

// ---- Force evaluations ----

// In a frame each evaluation waits for the one before it: the second one's state is made from
// the first one's rate, and the next step from both. So each evaluation here starts from the
// previous one's result too (its last angular acceleration, times a zero the compiler cannot
// see, added to the position), and the time per evaluation is its latency, as in the frame.
volatile double hiddenZero = 0;

flight::BodyState chained(const flight::BodyState& state, double carry) {
  flight::BodyState input = state;
  input.pos_planet.x() += carry;
  return input;
}

template <class Dynamics>
void evaluateOver(benchmark::State& state, LoneVessel& lone) {
  const Dynamics dynamics(*lone.vessel, lone.simulation->wind, step_s);
  const double zero = hiddenZero;
  double carry = 0;
  std::size_t i = 0;
  for (auto _ : state) {
    const flight::StateRate rate = dynamics(chained(lone.states[i], carry), (i & 1) * step_s);
    carry = rate.angaccel_vessel.z() * zero;
    i = (i + 1) % stateCount;
  }
  benchmark::DoNotOptimize(carry);
}

void referenceOver(benchmark::State& state, LoneVessel& lone) {
  const ReferenceInputs inputs = referenceInputs(*lone.vessel);
  const double zero = hiddenZero;
  double carry = 0;
  std::size_t i = 0;
  ReferenceRate rate;
  for (auto _ : state) {
    referenceRate(inputs, chained(lone.states[i], carry), rate);
    carry = rate.dw[2] * zero;
    i = (i + 1) % stateCount;
  }
  benchmark::DoNotOptimize(carry);
}

void BM_ForceLiteral(benchmark::State& state, LoneVessel& (*lone)()) {
  evaluateOver<literal::VesselDynamics>(state, lone());
}
void BM_ForceRuntime(benchmark::State& state, LoneVessel& (*lone)()) {
  evaluateOver<sim::VesselDynamics>(state, lone());
}
void BM_ForceReference(benchmark::State& state, LoneVessel& (*lone)()) {
  referenceOver(state, lone());
}

// ---- Host operations ----

// The capsule's own VESSEL as the module holds it, in the frame loop's context.
struct HostCall {
  LoneVessel& lone = capsule();
  VESSEL& iface = *lone.vessel->iface;
  sim::ContextScope scope{lone.simulation.get(), lone.vessel};
  THRUSTER_HANDLE engine = lone.vessel->thrusters.front().get();
};

__attribute__((noinline)) double directAltitude(const sim::Vessel& vessel) {
  return vessel.altitude_m;
}

// SetThrusterLevel's work without the host's interface: clamp, and no burn from a dry tank.
__attribute__((noinline)) void directThrusterLevel(sim::Thruster& thruster, double level) {
  const bool starved = thruster.tank != nullptr && thruster.tank->mass_kg <= 0;
  thruster.level = starved ? 0 : std::clamp(level, 0.0, 1.0);
}

void BM_GetAltitudeRuntime(benchmark::State& state) {
  HostCall call;
  for (auto _ : state) benchmark::DoNotOptimize(call.iface.GetAltitude());
}
void BM_GetAltitudeDirect(benchmark::State& state) {
  HostCall call;
  for (auto _ : state) benchmark::DoNotOptimize(directAltitude(*call.lone.vessel));
}
// Level 0 on an idle engine: the call changes nothing and announces nothing, as at every step
// of the capsule's descent but one.
void BM_SetThrusterLevelRuntime(benchmark::State& state) {
  HostCall call;
  const double level = hiddenZero;
  for (auto _ : state) {
    call.iface.SetThrusterLevel(call.engine, level);
    benchmark::ClobberMemory();
  }
}
void BM_SetThrusterLevelDirect(benchmark::State& state) {
  HostCall call;
  sim::Thruster& thruster = *call.lone.vessel->thrusters.front();
  const double level = hiddenZero;  // not a constant the call could be specialised for
  for (auto _ : state) {
    directThrusterLevel(thruster, level);
    benchmark::ClobberMemory();
  }
}

// ---- Whole frames and module steps ----

void BM_Frame(benchmark::State& state, LoneVessel& (*which)()) {
  LoneVessel& lone = which();
  lone.putBackUp();
  for (auto _ : state) {
    sim::stepWorld(*lone.simulation, step_s);
    if (lone.vessel->altitude_m < floorAltitude_m) lone.putBackUp();
  }
  lone.putBackUp();
}

void BM_ModuleStep(benchmark::State& state, LoneVessel& (*which)()) {
  LoneVessel& lone = which();
  sim::Simulation& simulation = *lone.simulation;
  VESSEL2* callbacks = lone.vessel->callbacks();
  for (auto _ : state) {
    const double t = simulation.time_s;
    simulation.dispatch(lone.vessel, [&] { callbacks->clbkPreStep(t, step_s, simulation.mjd); });
    simulation.dispatch(lone.vessel,
                        [&] { callbacks->clbkPostStep(t + step_s, step_s, simulation.mjd); });
  }
}

BENCHMARK_CAPTURE(BM_ForceLiteral, door, door)->Name("ForceEvaluation/door/Literal");
BENCHMARK_CAPTURE(BM_ForceRuntime, door, door)->Name("ForceEvaluation/door/Runtime");
BENCHMARK_CAPTURE(BM_ForceReference, door, door)->Name("ForceEvaluation/door/Reference");
BENCHMARK_CAPTURE(BM_ForceLiteral, capsule, capsule)->Name("ForceEvaluation/capsule/Literal");
BENCHMARK_CAPTURE(BM_ForceRuntime, capsule, capsule)->Name("ForceEvaluation/capsule/Runtime");
BENCHMARK_CAPTURE(BM_ForceReference, capsule, capsule)->Name("ForceEvaluation/capsule/Reference");
BENCHMARK(BM_GetAltitudeRuntime)->Name("HostOperation/GetAltitude/Runtime");
BENCHMARK(BM_GetAltitudeDirect)->Name("HostOperation/GetAltitude/Direct");
BENCHMARK(BM_SetThrusterLevelRuntime)->Name("HostOperation/SetThrusterLevel/Runtime");
BENCHMARK(BM_SetThrusterLevelDirect)->Name("HostOperation/SetThrusterLevel/Direct");
BENCHMARK_CAPTURE(BM_Frame, door, door)->Name("Frame/door");
BENCHMARK_CAPTURE(BM_ModuleStep, door, door)->Name("ModuleStep/door");
BENCHMARK_CAPTURE(BM_Frame, capsule, capsule)->Name("Frame/capsule");
BENCHMARK_CAPTURE(BM_ModuleStep, capsule, capsule)->Name("ModuleStep/capsule");

// The console report, keeping the fastest CPU time per iteration of each benchmark: on a
// machine shared with other work the wall time also counts the time the thread waits.
class FloorReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      auto [slot, fresh] = ns.try_emplace(run.run_name.str(), run.GetAdjustedCPUTime());
      if (!fresh) slot->second = std::min(slot->second, run.GetAdjustedCPUTime());
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double of(const std::string& name) const {
    const auto found = ns.find(name);
    return found != ns.end() ? found->second : std::numeric_limits<double>::quiet_NaN();
  }
  std::map<std::string, double> ns;
};

void printRatios(const FloorReporter& r) {
  std::printf("\nratios (fastest repetition of each):\n");
  for (const char* vessel : {"door", "capsule"}) {
    const std::string force = std::string("ForceEvaluation/") + vessel + "/";
    const double runtime = r.of(force + "Runtime");
    std::printf(
        "  force evaluation, %-8s %5.2f x the reference; the literal version %5.2f x"
        " the runtime's\n",
        vessel, runtime / r.of(force + "Reference"), r.of(force + "Literal") / runtime);
  }
  for (const char* op : {"GetAltitude", "SetThrusterLevel"}) {
    const std::string call = std::string("HostOperation/") + op + "/";
    std::printf("  host operation %-17s %5.2f x the direct call\n", op,
                r.of(call + "Runtime") / r.of(call + "Direct"));
  }
  for (const char* vessel : {"door", "capsule"}) {
    const double floor_ns = 2 * r.of(std::string("ForceEvaluation/") + vessel + "/Runtime") +
                            r.of(std::string("ModuleStep/") + vessel);
    const double frame_ns = r.of(std::string("Frame/") + vessel);
    std::printf(
        "  frame, %-8s %6.1f ns: %5.2f x two force evaluations and one module step"
        " (%.1f ns)\n",
        vessel, frame_ns, frame_ns / floor_ns, floor_ns);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  FloorReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  printRatios(reporter);
  return 0;
}
