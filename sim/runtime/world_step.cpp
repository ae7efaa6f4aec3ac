#include "sim/runtime/world_step.h"

#include <cmath>
#include <cstddef>

#include "sim/flight/atmosphere.h"
#include "sim/flight/ground_contact.h"
#include "sim/flight/planet.h"
#include "sim/flight/propulsion.h"
#include "sim/runtime/attachments.h"
#include "sim/runtime/vessel_dynamics.h"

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

// ---- Propellant ----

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
  vessel.airAhead = flight::atmosphereTrend(vessel.altitude_m);
  vessel.airAheadPos_planet = vessel.body.pos_planet;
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
  if (wind.calm()) return vessel.body.vel_planet;  // the same to the last bit, sooner
  return flight::differenceOf(vessel.body.vel_planet,
                              flight::windVelocity_planet(wind, vessel.body.pos_planet));
}

void refreshFlightReadouts(Vessel& vessel, const flight::Wind& wind) {
  vessel.altitude_m = flight::altitudeOf(vessel.body.pos_planet);
  vessel.mach = flight::machNumber(flight::lengthOf(airVelocity_planet(vessel, wind)),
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
