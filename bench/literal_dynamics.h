// The force evaluation as the frame loop first had it, kept as the baseline that the present
// one is measured against: every evaluation converts the vessel record's airfoils, drag
// elements, thrusters and touchdown points afresh, works out each thruster's level by walking
// the engines on its tank, works out the air's trend at every step, and turns and adds vectors
// with Eigen's expressions. The record's conversions and the flight model's leaf functions
// are the runtime's own.
#pragma once

#include <cstddef>

#include "sim/flight/aerodynamics.h"
#include "sim/flight/airflow.h"
#include "sim/flight/atmosphere.h"
#include "sim/flight/ground_contact.h"
#include "sim/flight/planet.h"
#include "sim/flight/propulsion.h"
#include "sim/flight/rigid_body.h"
#include "sim/flight/wind.h"
#include "sim/runtime/vessel_dynamics.h"
#include "sim/runtime/vessel_record.h"

namespace literal {

using sim::airfoilParams;
using sim::anyEngineOn;
using sim::bodyDragParams;
using sim::contactParams;
using sim::effectiveLevel;
using sim::massFlow_kg_s;
using sim::thrusterParams;

inline Eigen::Vector3d toEigen(const VECTOR3& v) {
  return {v.x, v.y, v.z};
}

class VesselDynamics {
 public:
  VesselDynamics(const sim::Vessel& vessel, const sim::flight::Wind& wind, double dt_s)
      : vessel_(vessel),
        dt_s_(dt_s),
        startMass_kg_(vessel.totalMass_kg()),
        massFlow_kg_s_(massFlow_kg_s(vessel, dt_s)),
        pmi_m2_(toEigen(vessel.caps.effectivePmi())),
        lifting_(!vessel.airfoils.empty()),
        enginesOn_(anyEngineOn(vessel)),
        air_(sim::flight::atmosphereTrend(sim::flight::altitudeOf(vessel.body.pos_planet))),
        wind_planet_(sim::flight::windVelocity_planet(wind, vessel.body.pos_planet)) {}

  sim::flight::StateRate operator()(const sim::flight::BodyState& state, double tau_s) const {
    namespace flight = sim::flight;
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
  void addAerodynamics(const sim::flight::Airflow& flow, const sim::flight::BodyState& state,
                       const sim::flight::MassProperties& mass, sim::flight::Wrench& loads) const {
    namespace flight = sim::flight;
    const sim::ClassCaps& caps = vessel_.caps;
    const Eigen::Vector3d rotDrag = toEigen(caps.rotDrag);
    if (!lifting_) {
      loads.force_vessel += flight::bodyDrag(bodyDragParams(caps), flow);
      loads.torque_vessel += flight::bodyDamping(rotDrag, caps.size_m, mass.mass_kg,
                                                 flow.density_kg_m3, state.angvel_vessel);
      return;
    }
    for (const auto& airfoil : vessel_.airfoils)
      flight::addAirfoilLoads(airfoilParams(*airfoil), flow, loads);
    for (const sim::DragElement& element : vessel_.dragElements)
      if (element.drag != nullptr)
        flight::addDragElementLoads(*element.drag, element.factor, toEigen(element.ref), flow,
                                    loads);
    loads.torque_vessel +=
        flight::liftingBodyDamping(rotDrag, caps.crossSections_m2.y, flow, state.angvel_vessel,
                                   mass.pmi_m2, mass.mass_kg, dt_s_);
  }

  void addThrust(double pressure_Pa, sim::flight::Wrench& loads) const {
    for (const auto& thruster : vessel_.thrusters) {
      const double level = effectiveLevel(vessel_, *thruster, dt_s_);
      if (level > 0)
        sim::flight::addThrustLoads(thrusterParams(*thruster), level, pressure_Pa, loads);
    }
  }

  const sim::Vessel& vessel_;
  double dt_s_;
  double startMass_kg_;
  double massFlow_kg_s_;
  Eigen::Vector3d pmi_m2_;
  bool lifting_;
  bool enginesOn_;
  sim::flight::AtmosphereTrend air_;
  Eigen::Vector3d wind_planet_;
};

}  // namespace literal
