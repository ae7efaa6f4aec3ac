// The force evaluation as the frame loop first had it, kept as the baseline that the present
// one is measured against: every evaluation converts the vessel record's airfoils, drag
// elements, thrusters and touchdown points afresh, works out each thruster's level by walking
// the engines on its tank, works out the air's trend at every step, and turns and adds vectors
// with Eigen's expressions. The record's conversions and the flight model's leaf functions
// are the runtime's own.
#pragma once

#include <cmath>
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

// ---- The flight model's leaf functions as they were, on Eigen's expressions ----

struct Wrench {
  Eigen::Vector3d force_vessel = Eigen::Vector3d::Zero();
  Eigen::Vector3d torque_vessel = Eigen::Vector3d::Zero();
  // The torque is force × position, not the usual position × force: a force (0, 0, 1) at (1, 0, 0)
  // gives (0, 1, 0). rigidBodyRate negates the angular velocity in its quaternion product, so a
  // change of sign convention has to reach both places.
  void addAt(const Eigen::Vector3d& force, const Eigen::Vector3d& r_vessel) {
    force_vessel += force;
    torque_vessel += force.cross(r_vessel);
  }
};

inline sim::flight::Airflow airflowOf(const Eigen::Vector3d& vel_vessel,
                                      const sim::flight::AtmosphereSample& air) {
  sim::flight::Airflow flow;
  flow.vel_vessel = vel_vessel;
  flow.speed_m_s = vel_vessel.norm();
  // At zero speed the division is skipped and unit_vessel keeps the value Airflow starts with, so
  // code that reads the direction has to allow for a still vessel, as bodyDrag does.
  if (flow.speed_m_s > 0) flow.unit_vessel = vel_vessel * (1 / flow.speed_m_s);
  flow.density_kg_m3 = air.density_kg_m3;
  flow.dynamicPressure_Pa = 0.5 * air.density_kg_m3 * flow.speed_m_s * flow.speed_m_s;
  flow.temperature_K = air.temperature_K;
  return flow;
}

inline void addAirfoilLoads(const sim::flight::AirfoilParams& airfoil,
                            const sim::flight::Airflow& flow, Wrench& loads) {
  namespace flight = sim::flight;
  if (airfoil.coefficients == nullptr || !flight::liftingBodyLoadsApply(flow)) return;
  // The coefficients start at zero because the function returns them through pointers; one it
  // leaves unwritten then adds no load.
  double cl = 0, cm = 0, cd = 0;
  airfoil.coefficients(flight::angleOfAttack(airfoil.plane, flow.vel_vessel), flow.mach(),
                       flight::reynoldsNumber(flow, airfoil.chord_m), &cl, &cm, &cd);
  // Pressure times area turns a coefficient into newtons: 1000 Pa on 3 m² gives 3000 N, so a cd of
  // 0.5 makes 1500 N of drag, directed against unit_vessel.
  const double qS = flow.dynamicPressure_Pa * airfoil.area_m2;
  const Eigen::Vector3d drag = flow.unit_vessel * (-cd * qS);
  const Eigen::Vector3d lift =
      flight::aerodynamics_detail::liftDirection(airfoil.plane, flow.vel_vessel) * (cl * qS);
  // Drag and lift act at the airfoil's reference point, so addAt also derives their torque about
  // the vessel's origin. The cm term is a pure couple: it goes into the torque alone and needs the
  // chord as its length.
  loads.addAt(drag + lift, airfoil.ref_vessel);
  loads.torque_vessel +=
      flight::aerodynamics_detail::momentAxis(airfoil.plane) * (cm * qS * airfoil.chord_m);
}

inline void addDragElementLoads(double drag, double factor, const Eigen::Vector3d& ref_vessel,
                                const sim::flight::Airflow& flow, Wrench& loads) {
  if (drag == 0 || !sim::flight::liftingBodyLoadsApply(flow)) return;
  // drag times factor serves as an area in m²: 0.7 × 14 = 9.8 m², which at 100 Pa gives 980 N.
  const double magnitude_N = drag * factor * flow.dynamicPressure_Pa;
  loads.addAt(flow.unit_vessel * -magnitude_N, ref_vessel);
}

inline Eigen::Vector3d bodyDrag(const sim::flight::BodyDragParams& body,
                                const sim::flight::Airflow& flow) {
  if (flow.speed_m_s == 0) return Eigen::Vector3d::Zero();
  const Eigen::Vector3d& unit = flow.unit_vessel;
  // The z axis has a coefficient for each direction of motion, chosen by the sign of the
  // velocity's z component; x and y use one for both.
  const double cwZ = unit.z() >= 0 ? body.cwZPos : body.cwZNeg;
  const Eigen::Vector3d& cs = body.crossSections_m2;
  // Each axis counts by the size of its direction component. Moving straight along +z with cwZPos
  // 1 and a z cross-section of 2 m², the area is 0.5 × 1 × 2 = 1 m².
  const double area =
      0.5 * (body.cwX * cs.x() * std::abs(unit.x()) + body.cwY * cs.y() * std::abs(unit.y()) +
             cwZ * cs.z() * std::abs(unit.z()));
  return unit * (-flow.dynamicPressure_Pa * area);
}

inline Eigen::Vector3d bodyDamping(const Eigen::Vector3d& rotDrag, double size_m, double mass_kg,
                                   double density_kg_m3, const Eigen::Vector3d& angvel_vessel) {
  // Each axis is damped by its own rate, in proportion to it. The mass factor cancels when
  // rigidBodyRate divides the torque by the mass.
  return -(size_m * mass_kg * density_kg_m3) * rotDrag.cwiseProduct(angvel_vessel);
}

inline sim::flight::StateRate rigidBodyRate(const sim::flight::BodyState& state,
                                            const sim::flight::MassProperties& mass,
                                            const Eigen::Vector3d& force_planet,
                                            const Eigen::Vector3d& torque_vessel) {
  // The inertia pmi_m2 is per unit of mass, so the torque is divided by the mass as the force is.
  // The mass must not be zero.
  const double perMass = 1 / mass.mass_kg;
  sim::flight::StateRate rate;
  rate.vel_planet = state.vel_planet;
  rate.accel_planet = force_planet * perMass;
  const Eigen::Vector3d& w = state.angvel_vessel;
  // Eigen's constructor takes w first, while coeffs() below yields x, y, z, w; attRate is in that
  // second order.
  const Eigen::Quaterniond spin(0, -w.x(), -w.y(), -w.z());
  rate.attRate = 0.5 * (state.att * spin).coeffs();
  rate.angaccel_vessel = sim::flight::angularAcceleration(mass.pmi_m2, w, torque_vessel * perMass);
  return rate;
}

// ---- The evaluation ----

class VesselDynamics {
 public:
  // Mass flow, engine state, air trend and wind are taken once, from the vessel as it stands at
  // construction, and hold for each evaluation made with this object. After the vessel has moved
  // on, a new object is needed.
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
    // tau_s counts from the moment startMass_kg_ was taken: 1000 kg burning 2 kg/s is 999.98 kg at
    // 0.01 s.
    const flight::MassProperties mass{startMass_kg_ - massFlow_kg_s_ * tau_s, pmi_m2_};
    const double r_m = state.pos_planet.norm();
    const double alt_m = r_m - flight::earthRadius_m;
    const flight::AtmosphereSample air = air_.around(alt_m);
    // The wind is subtracted in the planet frame, before the conjugate attitude turns the
    // difference into the vessel frame.
    const flight::Airflow flow =
        literal::airflowOf(state.att.conjugate() * (state.vel_planet - wind_planet_), air);

    Wrench loads;
    addAerodynamics(flow, state, mass, loads);
    if (enginesOn_) addThrust(air.pressure_Pa, loads);
    // Vessel-frame loads are complete before this single rotation. Gravity joins in the planet
    // frame; dividing the position by r³ leaves a pull of GM/r² towards the centre.
    Eigen::Vector3d force_planet =
        state.att * loads.force_vessel +
        mass.mass_kg * (state.pos_planet * (-flight::earthGM_m3_s2 / (r_m * r_m * r_m)));
    if (vessel_.touchdown && flight::withinContactRange(alt_m, vessel_.caps.size_m)) {
      const flight::ContactLoads ground =
          flight::groundContact(contactParams(*vessel_.touchdown), state, mass, dt_s_);
      // The contact force is already in the planet frame, so it is added after the rotation, while
      // its torque joins the vessel-frame sum.
      force_planet += ground.force_planet;
      loads.torque_vessel += ground.torque_vessel;
    }
    return literal::rigidBodyRate(state, mass, force_planet, loads.torque_vessel);
  }

 private:
  void addAerodynamics(const sim::flight::Airflow& flow, const sim::flight::BodyState& state,
                       const sim::flight::MassProperties& mass, Wrench& loads) const {
    namespace flight = sim::flight;
    const sim::ClassCaps& caps = vessel_.caps;
    const Eigen::Vector3d rotDrag = toEigen(caps.rotDrag);
    // A vessel without airfoils takes body drag and simple damping, then returns, so its drag
    // elements are not consulted.
    if (!lifting_) {
      loads.force_vessel += literal::bodyDrag(bodyDragParams(caps), flow);
      loads.torque_vessel += literal::bodyDamping(rotDrag, caps.size_m, mass.mass_kg,
                                                  flow.density_kg_m3, state.angvel_vessel);
      return;
    }
    for (const auto& airfoil : vessel_.airfoils)
      literal::addAirfoilLoads(airfoilParams(*airfoil), flow, loads);
    // The drag value is read through its pointer at each evaluation, so a change by its owner
    // takes effect without rebuilding this object.
    for (const sim::DragElement& element : vessel_.dragElements)
      if (element.drag != nullptr)
        literal::addDragElementLoads(*element.drag, element.factor, toEigen(element.ref), flow,
                                     loads);
    loads.torque_vessel +=
        flight::liftingBodyDamping(rotDrag, caps.crossSections_m2.y, flow, state.angvel_vessel,
                                   mass.pmi_m2, mass.mass_kg, dt_s_);
  }

  void addThrust(double pressure_Pa, Wrench& loads) const {
    for (const auto& thruster : vessel_.thrusters) {
      const double level = effectiveLevel(vessel_, *thruster, dt_s_);
      if (level <= 0) continue;
      const sim::flight::ThrusterParams params = thrusterParams(*thruster);
      const double thrust_N =
          params.maxThrust_N * level * sim::flight::pressureScale(params, pressure_Pa);
      // The record's direction need not have unit length, so it is normalized here; otherwise its
      // length would scale the thrust.
      loads.addAt(params.dir_vessel.normalized() * thrust_N, params.pos_vessel);
    }
  }

  // Held by reference, so the vessel must outlive this object.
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
