// The host's frame loop: one call advances a simulation by one frame.
//
// A frame of dt seconds, from t0 to t1 = t0 + dt, runs in this order:
//   1. clbkPreStep(t0, dt, mjd0) for each vessel, in the simulation's order;
//   2. the clock moves to t1 (time_s, mjd);
//   3. every free, flying vessel gets the loads it holds through the frame, worked out from its
//      frame-start state, and is integrated (gravity and the ground evaluated at each stage);
//      a Landed vessel is carried with the turning ground; tanks drain;
//   4. attached children are placed rigidly on their parents' new state;
//   5. altitude_m and mach of every vessel describe the new state;
//   6. clbkPostStep(t1, dt, mjd1) for each vessel: positions, velocities and attitudes still
//      read as at the frame's start;
//   7. the frame closes: every vessel takes its new state, its contact flag and the landing test
//      are updated, and "touchdown" and "landed" are announced as they happen.
// Nothing here allocates.
#pragma once

#include <span>

#include "sim/flight/earth_frame.h"
#include "sim/runtime/simulation.h"
#include "sim/runtime/vessel_dynamics.h"
#include "sim/runtime/vessel_record.h"

namespace sim {

// After each frame the turn rate is capped at this, rad/s.
inline constexpr double maxAngularSpeed_rad_s = 100 * 3.14159265358979323846;

// How far the simulation clock, a sum of steps, may fall short of the time it stands for:
// far below any step, far above the rounding of a day of 0.001 s steps.
inline constexpr double clockSlack_s = 1e-6;

// One frame over all of the simulation's vessels.
void stepWorld(Simulation& simulation, double dt_s);

// One frame over the given vessels only, with the simulation's clock, events and host
// context. For vessel records that the caller owns.
void stepWorld(Simulation& simulation, std::span<Vessel* const> vessels, double dt_s);

// Earth, the Sun and the wind at the simulation's present date.
AirContext airContextOf(const Simulation& simulation);

// Sets altitude_m and mach from the vessel's present state, without moving it. Without a
// context: Earth at the J2000 epoch and no wind.
void refreshFlightReadouts(Vessel& vessel, const AirContext& context);
void refreshFlightReadouts(Vessel& vessel);
void refreshFlightReadouts(Simulation& simulation);

// Refreshes the vessel's readouts and notes whether it starts its flight on the ground: Landed,
// or with a touchdown point below the ground by at most the contact's 1 m depth cap. Such a vessel
// was down before the flight began, so it announces no "touchdown" until it has left the ground and
// comes down again; it starts with its contact flag set. Returns whether it is on the ground. For a
// vessel loaded from a scenario, before its first step.
bool noteStartOnGround(Vessel& vessel);

// Makes the vessel Landed where it stands: its pose is frozen in the planet-fixed frame of
// `earth`, with its height over the surface.
void freezeLanded(Vessel& vessel, const flight::EarthFrame& earth);

// A Landed vessel's state in the planet frame at `earth`: its frozen pose, moving with the
// ground, not turning.
flight::BodyState landedState(const Vessel& vessel, const flight::EarthFrame& earth);

// True when every number of the vessel's flight state is finite: position, velocity,
// attitude, angular velocity and the mass in each tank.
bool hasFiniteState(const Vessel& vessel);

// The vertical (radial) velocity of a vessel, m/s, positive upwards. "touchdown" events carry
// this value at the first ground contact.
double verticalSpeed_m_s(const Vessel& vessel);

// The vessel's speed over the turning ground at the simulation's date, m/s.
double groundSpeed_m_s(const Simulation& simulation, const Vessel& vessel);

}  // namespace sim
