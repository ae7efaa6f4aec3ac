/*
 * Advances vessels by one frame and holds the helpers for landed poses, readouts and the
 * start-on-ground check. stepVessels is the spine: it computes a next state for each free vessel,
 * places the riders on their carriers, and closes the frame after the last callbacks. Between
 * those points the new state waits in nextBody with stepPending set, so body still holds the
 * frame-start state. Flying vessels go through flyFreeVessel and integrateFrame, Landed ones
 * through holdLandedVessel; followGround and takeOff then switch vessels between the two.
 */
#include "sim/runtime/world_step.h"

#include <cmath>
#include <cstddef>

#include "sim/flight/ground_contact.h"
#include "sim/flight/planet.h"
#include "sim/flight/propagator.h"
#include "sim/flight/propulsion.h"
#include "sim/runtime/attachments.h"

namespace sim {
namespace {

constexpr double secondsPerDay = 86400;
// In the redo of a frame that first finds contact, the centre of gravity's sink rate over the
// ground is limited to this share of 10 / dt.
constexpr double firstContactSinkShare = 0.1;
constexpr double firstContactSinkScale_m = 10;
constexpr double deepestStartContact_m = 1;

bool isFree(const Vessel& vessel) {
  return vessel.parentLink() == nullptr;
}

// ---- Propellant ----

void setLevel(Simulation& simulation, Vessel& vessel, std::size_t index, double level) {
  Thruster& thruster = *vessel.thrusters[index];
  // An unchanged level returns early, so a "thruster_level" event marks a real change.
  if (thruster.level == level) return;
  thruster.level = level;
  simulation.emit({.kind = "thruster_level",
                   .vessel = &vessel,
                   .text = {},
                   .other = nullptr,
                   .value = level,
                   .index = static_cast<int>(index)});
}

// A thruster whose tank is empty, or that has none, gives no force, and its level drops to 0.
void shutDownDryThrusters(Simulation& simulation, Vessel& vessel) {
  for (std::size_t i = 0; i < vessel.thrusters.size(); ++i) {
    const Thruster& thruster = *vessel.thrusters[i];
    if (thruster.level > 0 && (thruster.tank == nullptr || thruster.tank->mass_kg <= 0))
      setLevel(simulation, vessel, i, 0);
  }
}

// Each tank gives its thrusters' flow over the frame at once, clipped at empty.
void drainTanks(Simulation& simulation, Vessel& vessel, double dt_s) {
  for (std::size_t i = 0; i < vessel.tanks.size(); ++i) {
    Propellant& tank = *vessel.tanks[i];
    // A tank that is already empty is passed over, so "propellant_empty" goes out in the frame
    // that empties it and is not repeated while it stays empty.
    if (tank.mass_kg <= 0) continue;
    const double used_kg = demandOn(vessel, tank) * dt_s;
    if (used_kg <= 0) continue;
    // With 3 kg left and a demand of 2 kg/s over 2 s, used_kg is 4, so the mass becomes exactly 0
    // and the equality test below holds.
    tank.mass_kg = used_kg >= tank.mass_kg ? 0 : tank.mass_kg - used_kg;
    if (tank.mass_kg == 0)
      simulation.emit({.kind = "propellant_empty",
                       .vessel = &vessel,
                       .text = {},
                       .other = nullptr,
                       .value = 0,
                       .index = static_cast<int>(i)});
  }
  // Run after the loop, so thrusters on a tank that has just run dry are off before clbkPostStep
  // and before followGround asks whether a thruster is firing.
  shutDownDryThrusters(simulation, vessel);
}

// ---- The state update ----

struct FrameResult {
  flight::BodyState end;
  // flyFreeVessel stores this so that the next frame can start from it without a fresh evaluation.
  flight::Acceleration endAcceleration;
  bool foundContact = false;
};

// Flies one frame in equal substeps. `reused` is the acceleration left by the previous frame, or
// null, in which case it is evaluated at `start`. The vessel is const here and the outcome is
// returned, which lets flyFreeVessel drop a first attempt and fly the same frame again.
FrameResult integrateFrame(const Vessel& vessel, const flight::BodyState& start,
                           const flight::Acceleration* reused, const HeldLoads& loads,
                           const flight::EarthFrame& earth, flight::StepPlan plan, bool contactMode,
                           double dt_s) {
  const double h_s = dt_s / plan.substeps;
  // One stage object serves all substeps, so foundContact() covers the whole frame and not just
  // the last substep.
  const StageDynamics stage(vessel, loads, earth, contactMode, h_s);
  FrameResult result;
  result.endAcceleration = reused != nullptr ? *reused : stage(start, 0);
  result.end = start;
  for (int i = 0; i < plan.substeps; ++i) {
    // result.endAcceleration goes in as the substep's start value and comes back as its end value,
    // so each substep takes over where the one before it stopped.
    result.end = flight::propagate(plan.level, result.end, result.endAcceleration, h_s, stage,
                                   result.endAcceleration);
    // Found in flight, the frame is flown again in contact mode: the rest would be thrown away.
    if (!contactMode && stage.foundContact()) break;
  }
  result.foundContact = stage.foundContact();
  return result;
}

// In the redo of a frame that first finds contact: a sink rate over the ground faster than
// 1 / dt (at the default share) is scaled down to it, with the whole ground-relative velocity.
flight::BodyState withLimitedSinkRate(const flight::BodyState& start,
                                      const flight::EarthFrame& earth, double dt_s) {
  // Negative because radial speed counts upwards. For dt = 0.02 s the limit is -0.1 * 10 / 0.02 =
  // -50 m/s, which is a sink of 1 m in the frame. A vessel sinking at 200 m/s gets the factor -50
  // / -200 = 0.25 on its whole ground-relative velocity, so the direction of its path over the
  // ground is kept.
  const double limit_m_s = -firstContactSinkShare * firstContactSinkScale_m / dt_s;
  const Eigen::Vector3d ground = flight::surfaceVelocity_planet(earth, start.pos_planet);
  const Eigen::Vector3d relative = start.vel_planet - ground;
  const double radial_m_s = relative.dot(start.pos_planet.normalized());
  // The negated comparison also returns the start unchanged when the radial speed is not a number.
  if (!(radial_m_s < limit_m_s)) return start;
  flight::BodyState limited = start;
  limited.vel_planet = ground + relative * (limit_m_s / radial_m_s);
  return limited;
}

// Scales the vector and so keeps the turn axis: a rate of 200 pi rad/s is halved. The comparison
// also keeps a zero rate away from the division.
void capTurnRate(flight::BodyState& body) {
  const double rate = body.angvel_vessel.norm();
  if (rate > maxAngularSpeed_rad_s) body.angvel_vessel *= maxAngularSpeed_rad_s / rate;
}

// Works out nextBody and leaves body alone. A vessel already in contact is integrated once, in
// contact mode. Any other is first flown with the flight plan; if a stage finds contact, that
// result is dropped and the frame is flown again from its start in contact mode, with the sink
// rate limited.
void flyFreeVessel(Simulation& simulation, Vessel& vessel, const AirContext& start, double dt_s) {
  // Must come before heldLoads, because those loads are held for the whole frame and have to
  // reflect thrusters already cut by an empty tank.
  shutDownDryThrusters(simulation, vessel);
  const HeldLoads loads = heldLoads(vessel, start, dt_s);
  // takeOff and freezeLanded clear the flag, because the stored acceleration no longer belongs to
  // the vessel's state after them.
  const flight::Acceleration* reused =
      vessel.lastAccelerationValid ? &vessel.lastAcceleration : nullptr;
  FrameResult result;
  if (!vessel.inContact) {
    result =
        integrateFrame(vessel, vessel.body, reused, loads, start.earth,
                       flight::flightStepPlan(dt_s, vessel.body.angvel_vessel.norm()), false, dt_s);
  }
  if (vessel.inContact || result.foundContact) {
    const flight::BodyState from =
        vessel.inContact ? vessel.body : withLimitedSinkRate(vessel.body, start.earth, dt_s);
    result = integrateFrame(vessel, from, reused, loads, start.earth, flight::contactStepPlan, true,
                            dt_s);
  }
  vessel.nextBody = result.end;
  capTurnRate(vessel.nextBody);
  vessel.lastAcceleration = result.endAcceleration;
  vessel.lastAccelerationValid = true;
  vessel.stepPending = true;
  // Draining follows the integration: a tank that runs out during this frame still feeds its
  // thrusters to the frame's end, and they are off from the next one.
  drainTanks(simulation, vessel, dt_s);
}

// A Landed vessel rides with the ground; a firing thruster takes it back into flight.
void holdLandedVessel(Simulation& simulation, Vessel& vessel, const flight::EarthFrame& end,
                      double dt_s) {
  shutDownDryThrusters(simulation, vessel);
  // Only a request: the status stays Landed through clbkPostStep, and closeFrame carries it out.
  // Dry thrusters were shut down just above, so they cannot trigger it.
  if (anyThrusterFiring(vessel)) vessel.takeOffRequested = true;
  drainTanks(simulation, vessel, dt_s);
  // `end` is Earth at the new time, so this is the place to which the ground has carried the
  // vessel.
  vessel.nextBody = landedState(vessel, end);
  vessel.stepPending = true;
}

// ---- Closing the frame ----

void land(Simulation& simulation, Vessel& vessel, const flight::EarthFrame& earth) {
  // Freezing comes first, so the event goes out for a vessel that is already Landed.
  freezeLanded(vessel, earth);
  simulation.emit({.kind = "landed", .vessel = &vessel, .text = {}, .other = nullptr});
}

// Runs after closeFrame has given the vessel its landed state for the new time, so flight begins
// at the ground's own velocity.
void takeOff(Vessel& vessel) {
  vessel.status = FlightStatus::Flying;
  vessel.takeOffRequested = false;
  vessel.lastAccelerationValid = false;
  vessel.body.angvel_vessel.setZero();
}

// Needs body and altitude_m to describe the same new state: closeFrame has just set the first, and
// stepVessels refreshed the second before clbkPostStep.
void followGround(Simulation& simulation, Vessel& vessel, const flight::EarthFrame& earth) {
  // The test of touchdown guards the dereference below; a vessel without touchdown points has no
  // contact and so is not landed from here.
  vessel.inContact = vessel.touchdown &&
                     flight::withinContactRange(vessel.altitude_m, vessel.caps.size_m) &&
                     flight::belowGroundPlane(contactParams(*vessel.touchdown), vessel.body);
  if (!vessel.inContact && vessel.groundedAtStart) {  // lifted off: its next contact counts
    vessel.groundedAtStart = false;
    vessel.touchedDown = false;
  }
  // touchedDown keeps later contacts quiet, so a bounce does not announce a second "touchdown".
  if (vessel.inContact && !vessel.touchedDown) {
    vessel.touchedDown = true;
    simulation.emit({.kind = "touchdown",
                     .vessel = &vessel,
                     .text = {},
                     .other = nullptr,
                     .value = verticalSpeed_m_s(vessel)});
  }
  const bool watching = vessel.inContact && !anyThrusterFiring(vessel);
  // The position is passed in the planet-fixed frame, where a vessel at rest on the turning ground
  // keeps the same coordinates.
  if (vessel.landingWatch.atFrameEnd(watching, simulation.time_s,
                                     earth.toFixed(vessel.body.pos_planet), vessel.body.att))
    land(simulation, vessel, earth);
}

void closeFrame(Simulation& simulation, Vessel& vessel, const flight::EarthFrame& earth) {
  if (!vessel.stepPending) return;
  vessel.body = vessel.nextBody;
  vessel.stepPending = false;
  // A rider only takes the state its carrier gave it; contact, landing and take-off are handled
  // for free vessels.
  if (!isFree(vessel)) return;
  if (vessel.status == FlightStatus::Landed) {
    if (vessel.takeOffRequested) takeOff(vessel);
    return;
  }
  followGround(simulation, vessel, earth);
}

// Uses no more than size() and indexing to something that dereferences to a Vessel, so the
// simulation's own list and a caller's span both fit.
template <class VesselList>
void stepVessels(Simulation& simulation, const VesselList& vessels, double dt_s) {
  const double t0 = simulation.time_s;
  const double mjd0 = simulation.mjd;
  for (std::size_t i = 0; i < vessels.size(); ++i) {
    Vessel& vessel = *vessels[i];
    if (VESSEL2* callbacks = vessel.callbacks())
      simulation.dispatch(&vessel, [&] { callbacks->clbkPreStep(t0, dt_s, mjd0); });
  }

  // Has to be taken before the clock moves, since airContextOf reads simulation.mjd. The loads of
  // flying vessels use this one, the readouts and the landed poses use `end`.
  const AirContext start = airContextOf(simulation);
  const double t1 = t0 + dt_s;
  // The carry holds what rounding took from the last addition to the date. Near MJD 50000
  // neighbouring doubles lie about 7.3e-12 days (0.6 microseconds) apart, so each 0.001 s frame
  // would otherwise lose or gain a little and the date would drift from time_s.
  const double step_days = dt_s / secondsPerDay + simulation.mjdCarry_days;
  const double mjd1 = mjd0 + step_days;
  simulation.mjdCarry_days = step_days - (mjd1 - mjd0);
  simulation.time_s = t1;
  simulation.mjd = mjd1;
  const AirContext end = airContextOf(simulation);

  for (std::size_t i = 0; i < vessels.size(); ++i) {
    Vessel& vessel = *vessels[i];
    if (!isFree(vessel)) continue;
    if (vessel.status == FlightStatus::Landed)
      holdLandedVessel(simulation, vessel, end.earth, dt_s);
    else
      flyFreeVessel(simulation, vessel, start, dt_s);
  }
  // A second loop, because a carrier may stand later in the list than its rider and must have its
  // new state first.
  for (std::size_t i = 0; i < vessels.size(); ++i)
    if (!isFree(*vessels[i])) placePendingRiderWithCarriers(*vessels[i]);

  // The readouts describe the new state while clbkPostStep runs.
  for (std::size_t i = 0; i < vessels.size(); ++i) {
    Vessel& vessel = *vessels[i];
    if (!vessel.stepPending) continue;
    // refreshFlightReadouts reads body, so the new state is swapped in for the call and the
    // frame-start state put back for clbkPostStep.
    const flight::BodyState current = vessel.body;
    vessel.body = vessel.nextBody;
    refreshFlightReadouts(vessel, end);
    vessel.body = current;
  }

  // Holds the frame's length while clbkPostStep runs, when new states exist but are not yet taken,
  // and returns to 0 before the frames close.
  simulation.openFrame_s = dt_s;
  for (std::size_t i = 0; i < vessels.size(); ++i) {
    Vessel& vessel = *vessels[i];
    if (VESSEL2* callbacks = vessel.callbacks())
      simulation.dispatch(&vessel, [&] { callbacks->clbkPostStep(t1, dt_s, mjd1); });
  }
  simulation.openFrame_s = 0;

  for (std::size_t i = 0; i < vessels.size(); ++i) closeFrame(simulation, *vessels[i], end.earth);
}

// In contact as the ground model sees it, no deeper than its depth cap: a vessel found deeper
// is inside the planet, not on it.
bool startsInContact(const Vessel& vessel) {
  if (!vessel.touchdown || !flight::withinContactRange(vessel.altitude_m, vessel.caps.size_m))
    return false;
  for (const VECTOR3& point : vessel.touchdown->points) {
    const double depth_m =
        flight::pointDepth_m(vessel.body, Eigen::Vector3d(point.x, point.y, point.z));
    // One point in range is enough, and deeper ones are passed over: with depths of 1.4 m and 0.6
    // m the second still gives true.
    if (depth_m > 0 && depth_m <= deepestStartContact_m) return true;
  }
  return false;
}

}  // namespace

AirContext airContextOf(const Simulation& simulation) {
  return {flight::earthFrameAt(simulation.mjd), simulation.sun.at(simulation.mjd), simulation.wind};
}

void refreshFlightReadouts(Vessel& vessel, const AirContext& context) {
  if (vessel.status == FlightStatus::Landed) {
    // The height measured at freezing is reused, so the readout does not wander with the rounding
    // of each frame's rotation.
    vessel.altitude_m = vessel.landed.alt_m;
    vessel.mach = 0;
    return;
  }
  vessel.altitude_m = flight::altitudeOf(vessel.body.pos_planet);
  const AirAt at = airAt(vessel.body, context);
  vessel.mach = flight::machNumber(at.flow.speed_m_s, at.air.temperature_K);
}

void refreshFlightReadouts(Vessel& vessel) {
  refreshFlightReadouts(vessel, AirContext{flight::earthFrameAt(flight::epochMjd), {}, {}});
}

void refreshFlightReadouts(Simulation& simulation) {
  const AirContext context = airContextOf(simulation);
  for (const auto& vessel : simulation.vessels()) refreshFlightReadouts(*vessel, context);
}

bool noteStartOnGround(Vessel& vessel) {
  // Comes first because startsInContact reads altitude_m.
  refreshFlightReadouts(vessel);
  const bool onGround = vessel.status == FlightStatus::Landed || startsInContact(vessel);
  vessel.groundedAtStart = onGround;
  vessel.inContact = vessel.status != FlightStatus::Landed && onGround;
  if (onGround) vessel.touchedDown = true;
  return onGround;
}

// The pose must be read from body before landedState overwrites it. fixedToPlanet is a rotation,
// so its transpose is its inverse and landedState undoes exactly this conversion.
void freezeLanded(Vessel& vessel, const flight::EarthFrame& earth) {
  vessel.status = FlightStatus::Landed;
  vessel.landed.pos_fixed = earth.toFixed(vessel.body.pos_planet);
  vessel.landed.att_fixed =
      Eigen::Quaterniond(earth.fixedToPlanet.transpose() * vessel.body.att.toRotationMatrix())
          .normalized();
  vessel.landed.alt_m = flight::altitudeOf(vessel.body.pos_planet);
  vessel.body = landedState(vessel, earth);
  vessel.altitude_m = vessel.landed.alt_m;
  vessel.mach = 0;
  vessel.lastAccelerationValid = false;
  vessel.takeOffRequested = false;
}

flight::BodyState landedState(const Vessel& vessel, const flight::EarthFrame& earth) {
  flight::BodyState state;
  state.pos_planet = earth.toPlanet(vessel.landed.pos_fixed);
  state.att = Eigen::Quaterniond(earth.fixedToPlanet * vessel.landed.att_fixed.toRotationMatrix())
                  .normalized();
  // Needs pos_planet set above, as the ground's speed depends on the place.
  state.vel_planet = flight::surfaceVelocity_planet(earth, state.pos_planet);
  state.angvel_vessel.setZero();
  return state;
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
  // The check avoids 0 / 0 at the planet's centre.
  return r > 0 ? vessel.body.vel_planet.dot(pos) / r : 0;
}

double groundSpeed_m_s(const Simulation& simulation, const Vessel& vessel) {
  const flight::EarthFrame earth = flight::earthFrameAt(simulation.mjd);
  return (vessel.body.vel_planet - flight::surfaceVelocity_planet(earth, vessel.body.pos_planet))
      .norm();
}

void stepWorld(Simulation& simulation, double dt_s) {
  stepVessels(simulation, simulation.vessels(), dt_s);
}

// The clock moves for the whole simulation, while vessels outside the span stay as they are; one
// call per group of vessels would advance the time once per group.
void stepWorld(Simulation& simulation, std::span<Vessel* const> vessels, double dt_s) {
  stepVessels(simulation, vessels, dt_s);
}

}  // namespace sim
