// The host's frame loop: one call advances a simulation by one fixed step.
//
// A frame of dt seconds, from t0 to t1 = t0 + dt, runs in this order:
//   1. clbkPreStep(t0, dt, mjd0) for each vessel, in the simulation's order;
//   2. the clock moves to t1 (time_s, mjd);
//   3. every free, flying vessel gets its forces and one step of the integrator; tanks drain;
//      "touchdown", "landed" and "propellant_empty" are announced as they happen;
//   4. attached children are placed rigidly on their parents;
//   5. altitude_m and mach of every vessel are refreshed;
//   6. clbkPostStep(t1, dt, mjd1) for each vessel.
// A vessel that has rested on the ground for 5 s with no thrust becomes Landed: it stays
// where it is and is no longer integrated. Nothing here allocates.
#pragma once

#include <span>

#include "sim/flight/wind.h"
#include "sim/runtime/simulation.h"
#include "sim/runtime/vessel_record.h"

namespace sim {

// How long a vessel must rest on the ground, with no thrust, before it is Landed.
inline constexpr double landingRestTime_s = 5;
// Below these it counts as resting.
inline constexpr double restSpeed_m_s = 0.01;
inline constexpr double restAngularSpeed_rad_s = 0.01;

// How far the simulation clock, a sum of steps, may fall short of the time it stands for:
// far below any step, far above the rounding of a day of 0.001 s steps.
inline constexpr double clockSlack_s = 1e-6;

// One frame over all of the simulation's vessels.
void stepWorld(Simulation& simulation, double dt_s);

// One frame over the given vessels only, with the simulation's clock, events and host
// context. For vessel records that the caller owns.
void stepWorld(Simulation& simulation, std::span<Vessel* const> vessels, double dt_s);

// Sets altitude_m and mach (against the air moving with `wind`) from the vessel's present
// state, without moving it.
void refreshFlightReadouts(Vessel& vessel, const flight::Wind& wind = {});
void refreshFlightReadouts(Simulation& simulation);

// The vessel's velocity relative to the air, planet frame, m/s.
Eigen::Vector3d airVelocity_planet(const Vessel& vessel, const flight::Wind& wind);

// Refreshes the vessel's readouts and notes whether it starts its flight on the ground: Landed,
// or with a touchdown point below the ground by at most the contact's 1 m depth cap. Such a vessel
// was down before the flight began, so it announces no "touchdown" until it has left the ground and
// comes down again. Returns whether it is on the ground. For a vessel loaded from a scenario,
// before its first step.
bool noteStartOnGround(Vessel& vessel);

// True when every number of the vessel's flight state is finite: position, velocity,
// attitude, angular velocity and the mass in each tank.
bool hasFiniteState(const Vessel& vessel);

// The vertical (radial) velocity of a vessel, m/s, positive upwards. "touchdown" events carry
// this value at the first ground contact.
double verticalSpeed_m_s(const Vessel& vessel);

}  // namespace sim
