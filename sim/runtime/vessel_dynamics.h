// A free vessel's record seen by the flight model over one step: the derivative of its state
// for the integrator, and the propellant its engines draw.
#pragma once

#include <Eigen/Core>

#include "sim/flight/aerodynamics.h"
#include "sim/flight/atmosphere.h"
#include "sim/flight/body_state.h"
#include "sim/flight/ground_contact.h"
#include "sim/flight/propulsion.h"
#include "sim/flight/rigid_body.h"
#include "sim/flight/wind.h"
#include "sim/runtime/vessel_record.h"

namespace sim {

// ---- The vessel record seen as flight-model descriptions ----

flight::ThrusterParams thrusterParams(const Thruster& thruster);
flight::AirfoilParams airfoilParams(const Airfoil& airfoil);
flight::BodyDragParams bodyDragParams(const ClassCaps& caps);
flight::ContactParams contactParams(const TouchdownPoints& touchdown);

// ---- Propellant ----

// Propellant leaving the vessel over a step of dt_s, kg/s.
double massFlow_kg_s(const Vessel& vessel, double dt_s);
bool anyEngineOn(const Vessel& vessel);
// Propellant a tank's engines ask for at their present levels, kg/s.
double demandOn(const Vessel& vessel, const Propellant& tank);
// The level a thruster really runs at over a step of dt_s: its own, scaled down in the step
// in which its tank runs dry. A thruster without a tank needs none.
double effectiveLevel(const Vessel& vessel, const Thruster& thruster, double dt_s);

// ---- Dynamics ----

// The derivative of a free vessel's state, for the integrator. What stays fixed over the step
// is read from the record once, when the step begins: mass and its flow, inertia, the drag
// constants, the air's trend and the wind. Mass and thruster levels are those of the step; the mass
// falls linearly over it as the tanks drain. The air is followed from the step's start by its
// rates of change, which is as exact as the scheme's second order needs. The record must
// outlive the object and stay unchanged while it is used.
class VesselDynamics {
 public:
  VesselDynamics(const Vessel& vessel, const flight::Wind& wind, double dt_s);

  // The derivative of `state`, tau_s seconds into the step.
  flight::StateRate operator()(const flight::BodyState& state, double tau_s) const;

 private:
  void addLiftingBodyLoads(const flight::Airflow& flow, const flight::BodyState& state,
                           double mass_kg, flight::Wrench& loads) const;
  void addThrust(double pressure_Pa, flight::Wrench& loads) const;

  const Vessel& vessel_;
  double dt_s_;
  double startMass_kg_;
  double massFlow_kg_s_;
  Eigen::Vector3d pmi_m2_;
  Eigen::Vector3d rotDrag_;
  bool lifting_;
  bool enginesOn_;
  flight::BodyDragParams bodyDrag_;
  flight::AtmosphereTrend air_;
  // The wind where the step starts, held over the step's few metres; zero when calm, which
  // leaves the velocity unchanged to the last bit.
  Eigen::Vector3d wind_planet_;
};

}  // namespace sim
