// A free vessel's record seen by the flight model over one frame: the loads it holds through
// the frame, worked out once from the frame's start, and the accelerations of the integration
// stages, where only gravity and the ground are evaluated afresh.
#pragma once

#include <Eigen/Core>

#include "sim/flight/aerodynamics.h"
#include "sim/flight/airflow.h"
#include "sim/flight/atmosphere.h"
#include "sim/flight/body_state.h"
#include "sim/flight/earth_frame.h"
#include "sim/flight/ground_contact.h"
#include "sim/flight/propagator.h"
#include "sim/flight/propulsion.h"
#include "sim/flight/rigid_body.h"
#include "sim/flight/sun_angles.h"
#include "sim/flight/wind.h"
#include "sim/runtime/vessel_record.h"

namespace sim {

// What the air and the ground depend on at one date: Earth's orientation, the Sun over it and
// the wind.
struct AirContext {
  flight::EarthFrame earth;
  flight::SunAngles sun;
  flight::Wind wind;
};

// ---- The vessel record seen as flight-model descriptions ----

flight::ThrusterParams thrusterParams(const Thruster& thruster);
flight::AirfoilParams airfoilParams(const Airfoil& airfoil, const ClassCaps& caps);
flight::BodyDragParams bodyDragParams(const ClassCaps& caps);
flight::ContactParams contactParams(const TouchdownPoints& touchdown);

// ---- Propellant ----

// A thruster fires when its level is above 0 and its tank holds propellant (or it has none).
bool isFiring(const Thruster& thruster);
bool anyThrusterFiring(const Vessel& vessel);
// Propellant a tank's firing thrusters draw at their present levels, kg/s: the vacuum flow.
double demandOn(const Vessel& vessel, const Propellant& tank);

// ---- The air ----

// The air's velocity at the vessel's place, planet frame: the turning ground's, plus the wind.
Eigen::Vector3d airVelocity_planet(const flight::BodyState& body, const AirContext& context);
// The vessel's flow through the air and the air's state there.
struct AirAt {
  flight::AtmosphereSample air;
  flight::Airflow flow;
};
AirAt airAt(const flight::BodyState& body, const AirContext& context);

// ---- Loads held through a frame ----

struct HeldLoads {
  flight::Wrench wrench;  // vessel frame
  double mass_kg = 1;     // the frame-start mass, by which they are divided
};

// Thrust, aerodynamic forces and moments, drag elements and rotational damping, from the
// vessel's frame-start state, for a frame of dt_s.
HeldLoads heldLoads(const Vessel& vessel, const AirContext& context, double dt_s);

// ---- Stage accelerations ----

// The accelerations of an integration stage: the held loads turned with the stage's attitude,
// gravity at its place and, in contact mode, the ground's loads at its state. In flight mode
// the ground is only looked for: a stage with a touchdown point below the surface is noted.
// The record must outlive the object and stay unchanged while it is used.
class StageDynamics {
 public:
  StageDynamics(const Vessel& vessel, const HeldLoads& loads, const flight::EarthFrame& earth,
                bool contactMode, double h_s);

  flight::Acceleration operator()(const flight::BodyState& state, double tau_s) const;

  bool foundContact() const { return foundContact_; }

 private:
  const Vessel& vessel_;
  const HeldLoads& loads_;
  const flight::EarthFrame& earth_;
  bool contactMode_;
  double h_s_;
  Eigen::Vector3d pmi_m2_;
  Eigen::Vector3d forcePerMass_vessel_;
  std::optional<flight::ContactParams> contact_;
  mutable bool foundContact_ = false;
};

}  // namespace sim
