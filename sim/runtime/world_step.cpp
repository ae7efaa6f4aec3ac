#include "sim/runtime/world_step.h"

#include <cmath>
#include <cstddef>

#include "sim/flight/aerodynamics.h"
#include "sim/flight/airflow.h"
#include "sim/flight/atmosphere.h"
#include "sim/flight/ground_contact.h"
#include "sim/flight/planet.h"
#include "sim/flight/propulsion.h"
#include "sim/flight/rigid_body.h"
#include "sim/runtime/attachments.h"

namespace sim {
namespace {

constexpr double secondsPerDay = 86400;
constexpr double restTimeSlack_s = 1e-9;  // summed steps fall a rounding short of 5 s

Eigen::Vector3d toEigen(const VECTOR3& v) {
  return {v.x, v.y, v.z};
}

bool isFree(const Vessel& vessel) {
  return vessel.status == FlightStatus::Flying && vessel.parentLink() == nullptr;
}

// ---- The vessel record seen as flight-model descriptions ----

flight::ThrusterParams thrusterParams(const Thruster& thruster) {
  flight::ThrusterParams params;
  params.pos_vessel = toEigen(thruster.pos);
  params.dir_vessel = toEigen(thruster.dir);
  params.maxThrust_N = thruster.maxThrust_N;
  params.isp0_m_s = thruster.isp0;
  params.ispRef_m_s = thruster.ispRef;
  params.pRef_Pa = thruster.pRef_Pa;
  return params;
}

flight::AirfoilParams airfoilParams(const Airfoil& airfoil) {
  flight::AirfoilParams params;
  params.plane = airfoil.align == LIFT_HORIZONTAL ? flight::LiftPlane::Horizontal
                                                  : flight::LiftPlane::Vertical;
  params.ref_vessel = toEigen(airfoil.ref);
  params.coefficients = airfoil.coefficients;
  params.chord_m = airfoil.chord_m;
  params.area_m2 = airfoil.area_m2;
  return params;
}

flight::BodyDragParams bodyDragParams(const ClassCaps& caps) {
  flight::BodyDragParams params;
  params.crossSections_m2 = toEigen(caps.crossSections_m2);
  params.cwZPos = caps.cwZPos;
  params.cwZNeg = caps.cwZNeg;
  params.cwX = caps.cwX;
  params.cwY = caps.cwY;
  return params;
}

flight::ContactParams contactParams(const TouchdownPoints& touchdown) {
  flight::ContactParams params;
  for (std::size_t i = 0; i < 3; ++i) params.points_vessel[i] = toEigen(touchdown.points[i]);
  params.stiffness_N_per_m = touchdown.stiffness_N_per_m;
  params.damping_N_s_per_m = touchdown.damping_N_s_per_m;
  params.muLng = touchdown.muLng;
  params.muLat = touchdown.muLat;
  return params;
}

// ---- Propellant ----

double flowOf(const Thruster& thruster) {
  if (thruster.level <= 0) return 0;
  const double efficiency = thruster.tank != nullptr ? thruster.tank->efficiency : 1;
  return flight::propellantFlow_kg_s(thrusterParams(thruster), thruster.level, efficiency);
}

double demandOn(const Vessel& vessel, const Propellant& tank) {
  double demand_kg_s = 0;
  for (const auto& thruster : vessel.thrusters)
    if (thruster->tank == &tank) demand_kg_s += flowOf(*thruster);
  return demand_kg_s;
}

// The level a thruster really runs at over this step: its own, scaled down in the step in
// which its tank runs dry. A thruster without a tank needs none.
double effectiveLevel(const Vessel& vessel, const Thruster& thruster, double dt_s) {
  if (thruster.level <= 0 || thruster.tank == nullptr) return thruster.level;
  return thruster.level *
         flight::supplyFraction(thruster.tank->mass_kg, demandOn(vessel, *thruster.tank), dt_s);
}

// Propellant leaving the vessel over this step, kg/s.
double massFlow_kg_s(const Vessel& vessel, double dt_s) {
  double flow_kg_s = 0;
  for (const auto& tank : vessel.tanks) {
    const double demand = demandOn(vessel, *tank);
    flow_kg_s += demand * flight::supplyFraction(tank->mass_kg, demand, dt_s);
  }
  return flow_kg_s;
}

bool isThrusting(const Vessel& vessel) {
  for (const auto& thruster : vessel.thrusters)
    if (thruster->maxThrust_N > 0 && effectiveLevel(vessel, *thruster, 1) > 0) return true;
  return false;
}

void setLevel(Simulation& simulation, Vessel& vessel, std::size_t index, double level) {
  Thruster& thruster = *vessel.thrusters[index];
  if (thruster.level == level) return;
  thruster.level = level;
  simulation.emit({.kind = "thruster_level",
                   .vessel = &vessel,
                   .text = {},
                   .other = nullptr,
                   .value = level,
                   .index = static_cast<int>(index)});
}

// A thruster whose tank is empty gives no force, and its level drops to 0.
void shutDownDryThrusters(Simulation& simulation, Vessel& vessel) {
  for (std::size_t i = 0; i < vessel.thrusters.size(); ++i) {
    const Thruster& thruster = *vessel.thrusters[i];
    if (thruster.level > 0 && thruster.tank != nullptr && thruster.tank->mass_kg <= 0)
      setLevel(simulation, vessel, i, 0);
  }
}

void drainTanks(Simulation& simulation, Vessel& vessel, double dt_s) {
  for (std::size_t i = 0; i < vessel.tanks.size(); ++i) {
    Propellant& tank = *vessel.tanks[i];
    if (tank.mass_kg <= 0) continue;
    const double demand = demandOn(vessel, tank);
    const double used_kg = demand * flight::supplyFraction(tank.mass_kg, demand, dt_s) * dt_s;
    tank.mass_kg = used_kg >= tank.mass_kg ? 0 : tank.mass_kg - used_kg;
    if (tank.mass_kg == 0)
      simulation.emit({.kind = "propellant_empty",
                       .vessel = &vessel,
                       .text = {},
                       .other = nullptr,
                       .value = 0,
                       .index = static_cast<int>(i)});
  }
  shutDownDryThrusters(simulation, vessel);
}

// ---- Forces and the state update ----

bool anyEngineOn(const Vessel& vessel) {
  for (const auto& thruster : vessel.thrusters)
    if (thruster->level > 0) return true;
  return false;
}

// The derivative of a free vessel's state, for the integrator. Mass and thruster levels are
// those of the step; the mass falls linearly over it as the tanks drain. The air is followed
// from the step's start by its rates of change, which is as exact as the scheme's second
// order needs.
class VesselDynamics {
 public:
  VesselDynamics(const Vessel& vessel, const flight::Wind& wind, double dt_s)
      : vessel_(vessel),
        dt_s_(dt_s),
        startMass_kg_(vessel.totalMass_kg()),
        massFlow_kg_s_(massFlow_kg_s(vessel, dt_s)),
        pmi_m2_(toEigen(vessel.caps.effectivePmi())),
        lifting_(!vessel.airfoils.empty()),
        enginesOn_(anyEngineOn(vessel)),
        air_(flight::atmosphereTrend(flight::altitudeOf(vessel.body.pos_planet))),
        wind_planet_(flight::windVelocity_planet(wind, vessel.body.pos_planet)) {}

  flight::StateRate operator()(const flight::BodyState& state, double tau_s) const {
    const flight::MassProperties mass{startMass_kg_ - massFlow_kg_s_ * tau_s, pmi_m2_};
    const double r_m = state.pos_planet.norm();
    const double alt_m = r_m - flight::earthRadius_m;
    const flight::AtmosphereSample air = air_.near(alt_m);
    const flight::Airflow flow =
        flight::airflowOf(state.att.conjugate() * (state.vel_planet - wind_planet_), air);

    flight::Wrench loads;
    addAerodynamics(flow, state, mass, loads);
    if (enginesOn_) addThrust(air.pressure_Pa, loads);
    Eigen::Vector3d force_planet =
        state.att * loads.force_vessel +
        mass.mass_kg * flight::gravityAcceleration(state.pos_planet, r_m);
    if (vessel_.touchdown && flight::withinContactRange(alt_m, vessel_.caps.size_m)) {
      const flight::ContactLoads ground =
          flight::groundContact(contactParams(*vessel_.touchdown), state, mass, dt_s_);
      force_planet += ground.force_planet;
      loads.torque_vessel += ground.torque_vessel;
    }
    return flight::rigidBodyRate(state, mass, force_planet, loads.torque_vessel);
  }

 private:
  void addAerodynamics(const flight::Airflow& flow, const flight::BodyState& state,
                       const flight::MassProperties& mass, flight::Wrench& loads) const {
    const ClassCaps& caps = vessel_.caps;
    const Eigen::Vector3d rotDrag = toEigen(caps.rotDrag);
    if (!lifting_) {
      loads.force_vessel += flight::bodyDrag(bodyDragParams(caps), flow);
      loads.torque_vessel += flight::bodyDamping(rotDrag, caps.size_m, mass.mass_kg,
                                                 flow.density_kg_m3, state.angvel_vessel);
      return;
    }
    for (const auto& airfoil : vessel_.airfoils)
      flight::addAirfoilLoads(airfoilParams(*airfoil), flow, loads);
    for (const DragElement& element : vessel_.dragElements)
      if (element.drag != nullptr)
        flight::addDragElementLoads(*element.drag, element.factor, toEigen(element.ref), flow,
                                    loads);
    loads.torque_vessel +=
        flight::liftingBodyDamping(rotDrag, caps.crossSections_m2.y, flow, state.angvel_vessel,
                                   mass.pmi_m2, mass.mass_kg, dt_s_);
  }

  void addThrust(double pressure_Pa, flight::Wrench& loads) const {
    for (const auto& thruster : vessel_.thrusters) {
      const double level = effectiveLevel(vessel_, *thruster, dt_s_);
      if (level > 0) flight::addThrustLoads(thrusterParams(*thruster), level, pressure_Pa, loads);
    }
  }

  const Vessel& vessel_;
  double dt_s_;
  double startMass_kg_;
  double massFlow_kg_s_;
  Eigen::Vector3d pmi_m2_;
  bool lifting_;
  bool enginesOn_;
  flight::AtmosphereTrend air_;
  // The wind where the step starts, held over the step's few metres; zero when calm, which
  // leaves the velocity unchanged to the last bit.
  Eigen::Vector3d wind_planet_;
};

bool touchesGround(const Vessel& vessel) {
  if (!vessel.touchdown || !flight::withinContactRange(vessel.altitude_m, vessel.caps.size_m))
    return false;
  for (const VECTOR3& point : vessel.touchdown->points)
    if (flight::pointDepth_m(vessel.body, toEigen(point)) > 0) return true;
  return false;
}

bool isResting(const Vessel& vessel) {
  return vessel.body.vel_planet.norm() < restSpeed_m_s &&
         vessel.body.angvel_vessel.norm() < restAngularSpeed_rad_s && !isThrusting(vessel);
}

void land(Simulation& simulation, Vessel& vessel) {
  vessel.status = FlightStatus::Landed;
  vessel.body.vel_planet.setZero();
  vessel.body.angvel_vessel.setZero();
  vessel.mach = 0;
  simulation.emit({.kind = "landed", .vessel = &vessel, .text = {}, .other = nullptr});
}

void followGround(Simulation& simulation, Vessel& vessel, double dt_s) {
  if (!touchesGround(vessel)) {
    vessel.restTime_s = 0;
    if (vessel.groundedAtStart) {  // lifted off: its next contact is a touchdown again
      vessel.groundedAtStart = false;
      vessel.touchedDown = false;
    }
    return;
  }
  if (!vessel.touchedDown) {
    vessel.touchedDown = true;
    simulation.emit({.kind = "touchdown",
                     .vessel = &vessel,
                     .text = {},
                     .other = nullptr,
                     .value = verticalSpeed_m_s(vessel)});
  }
  vessel.restTime_s = isResting(vessel) ? vessel.restTime_s + dt_s : 0;
  if (vessel.restTime_s >= landingRestTime_s - restTimeSlack_s) land(simulation, vessel);
}

void flyFreeVessel(Simulation& simulation, Vessel& vessel, double dt_s) {
  shutDownDryThrusters(simulation, vessel);
  const VesselDynamics dynamics(vessel, simulation.wind, dt_s);
  vessel.body = flight::heunStep(vessel.body, dt_s, dynamics);
  drainTanks(simulation, vessel, dt_s);
  refreshFlightReadouts(vessel, simulation.wind);
  followGround(simulation, vessel, dt_s);
}

template <class VesselList>
void stepVessels(Simulation& simulation, const VesselList& vessels, double dt_s) {
  const double t0 = simulation.time_s;
  const double mjd0 = simulation.mjd;
  for (std::size_t i = 0; i < vessels.size(); ++i) {
    Vessel& vessel = *vessels[i];
    if (VESSEL2* callbacks = vessel.callbacks())
      simulation.dispatch(&vessel, [&] { callbacks->clbkPreStep(t0, dt_s, mjd0); });
  }

  const double t1 = t0 + dt_s;
  const double mjd1 = mjd0 + dt_s / secondsPerDay;
  simulation.time_s = t1;
  simulation.mjd = mjd1;

  for (std::size_t i = 0; i < vessels.size(); ++i)
    if (isFree(*vessels[i])) flyFreeVessel(simulation, *vessels[i], dt_s);
  for (std::size_t i = 0; i < vessels.size(); ++i) {
    Vessel& vessel = *vessels[i];
    if (vessel.parentLink() == nullptr) continue;
    placeRiderWithCarriers(vessel);
    refreshFlightReadouts(vessel, simulation.wind);
  }

  for (std::size_t i = 0; i < vessels.size(); ++i) {
    Vessel& vessel = *vessels[i];
    if (VESSEL2* callbacks = vessel.callbacks())
      simulation.dispatch(&vessel, [&] { callbacks->clbkPostStep(t1, dt_s, mjd1); });
  }
}

}  // namespace

// In contact as the ground model sees it, no deeper than its depth cap: a vessel found deeper
// is inside the planet, not on it.
bool startsInContact(const Vessel& vessel) {
  constexpr double deepestContact_m = 1;
  if (!vessel.touchdown || !flight::withinContactRange(vessel.altitude_m, vessel.caps.size_m))
    return false;
  for (const VECTOR3& point : vessel.touchdown->points) {
    const double depth_m = flight::pointDepth_m(vessel.body, toEigen(point));
    if (depth_m > 0 && depth_m <= deepestContact_m) return true;
  }
  return false;
}

bool noteStartOnGround(Vessel& vessel) {
  refreshFlightReadouts(vessel);
  const bool onGround = vessel.status == FlightStatus::Landed || startsInContact(vessel);
  vessel.groundedAtStart = onGround;
  if (onGround) vessel.touchedDown = true;
  return onGround;
}

bool hasFiniteState(const Vessel& vessel) {
  const flight::BodyState& body = vessel.body;
  if (!body.pos_planet.allFinite() || !body.vel_planet.allFinite() ||
      !body.att.coeffs().allFinite() || !body.angvel_vessel.allFinite())
    return false;
  for (const auto& tank : vessel.tanks)
    if (!std::isfinite(tank->mass_kg)) return false;
  return true;
}

double verticalSpeed_m_s(const Vessel& vessel) {
  const Eigen::Vector3d& pos = vessel.body.pos_planet;
  const double r = pos.norm();
  return r > 0 ? vessel.body.vel_planet.dot(pos) / r : 0;
}

Eigen::Vector3d airVelocity_planet(const Vessel& vessel, const flight::Wind& wind) {
  return vessel.body.vel_planet - flight::windVelocity_planet(wind, vessel.body.pos_planet);
}

void refreshFlightReadouts(Vessel& vessel, const flight::Wind& wind) {
  vessel.altitude_m = flight::altitudeOf(vessel.body.pos_planet);
  vessel.mach = flight::machNumber(airVelocity_planet(vessel, wind).norm(),
                                   flight::atmosphereTemperature_K(vessel.altitude_m));
}

void refreshFlightReadouts(Simulation& simulation) {
  for (const auto& vessel : simulation.vessels()) refreshFlightReadouts(*vessel, simulation.wind);
}

void stepWorld(Simulation& simulation, double dt_s) {
  stepVessels(simulation, simulation.vessels(), dt_s);
}

void stepWorld(Simulation& simulation, std::span<Vessel* const> vessels, double dt_s) {
  stepVessels(simulation, vessels, dt_s);
}

}  // namespace sim
