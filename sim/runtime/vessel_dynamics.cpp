#include "sim/runtime/vessel_dynamics.h"

#include <cstddef>

#include "sim/flight/airflow.h"
#include "sim/flight/ground_contact.h"
#include "sim/flight/planet.h"
#include "sim/flight/propulsion.h"
#include "sim/flight/rotation.h"

namespace sim {
namespace {

Eigen::Vector3d toEigen(const VECTOR3& v) {
  return {v.x, v.y, v.z};
}

double flowOf(const Thruster& thruster) {
  if (thruster.level <= 0) return 0;
  const double efficiency = thruster.tank != nullptr ? thruster.tank->efficiency : 1;
  return flight::propellantFlow_kg_s(thrusterParams(thruster), thruster.level, efficiency);
}

// The air's trend where the vessel is: the one kept from its last step while the vessel has
// not moved since, else worked out afresh.
flight::AtmosphereTrend airAt(const Vessel& vessel) {
  const Eigen::Vector3d& pos = vessel.body.pos_planet;
  const Eigen::Vector3d& kept = vessel.airAheadPos_planet;
  if (pos.x() == kept.x() && pos.y() == kept.y() && pos.z() == kept.z()) return vessel.airAhead;
  return flight::atmosphereTrend(flight::altitudeOf(pos));
}

}  // namespace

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

double massFlow_kg_s(const Vessel& vessel, double dt_s) {
  double flow_kg_s = 0;
  for (const auto& tank : vessel.tanks) {
    const double demand = demandOn(vessel, *tank);
    flow_kg_s += demand * flight::supplyFraction(tank->mass_kg, demand, dt_s);
  }
  return flow_kg_s;
}

bool anyEngineOn(const Vessel& vessel) {
  for (const auto& thruster : vessel.thrusters)
    if (thruster->level > 0) return true;
  return false;
}

double demandOn(const Vessel& vessel, const Propellant& tank) {
  double demand_kg_s = 0;
  for (const auto& thruster : vessel.thrusters)
    if (thruster->tank == &tank) demand_kg_s += flowOf(*thruster);
  return demand_kg_s;
}

double effectiveLevel(const Vessel& vessel, const Thruster& thruster, double dt_s) {
  if (thruster.level <= 0 || thruster.tank == nullptr) return thruster.level;
  return thruster.level *
         flight::supplyFraction(thruster.tank->mass_kg, demandOn(vessel, *thruster.tank), dt_s);
}

VesselDynamics::VesselDynamics(const Vessel& vessel, const flight::Wind& wind, double dt_s)
    : vessel_(vessel),
      dt_s_(dt_s),
      startMass_kg_(vessel.totalMass_kg()),
      massFlow_kg_s_(massFlow_kg_s(vessel, dt_s)),
      pmi_m2_(toEigen(vessel.caps.effectivePmi())),
      rotDrag_(toEigen(vessel.caps.rotDrag)),
      lifting_(!vessel.airfoils.empty()),
      enginesOn_(anyEngineOn(vessel)),
      bodyDrag_(bodyDragParams(vessel.caps)),
      air_(airAt(vessel)),
      wind_planet_(flight::windVelocity_planet(wind, vessel.body.pos_planet)) {}

flight::StateRate VesselDynamics::operator()(const flight::BodyState& state, double tau_s) const {
  const double mass_kg = startMass_kg_ - massFlow_kg_s_ * tau_s;
  const double r_m = flight::lengthOf(state.pos_planet);
  const double alt_m = r_m - flight::earthRadius_m;
  const flight::AtmosphereSample air = air_.around(alt_m);
  const flight::Airflow flow = flight::airflowOf(
      flight::unrotated(state.att, flight::differenceOf(state.vel_planet, wind_planet_)), air);

  flight::Wrench loads;
  if (lifting_) {
    addLiftingBodyLoads(flow, state, mass_kg, loads);
  } else {
    flight::addTo(loads.force_vessel, flight::bodyDrag(bodyDrag_, flow));
    flight::addTo(loads.torque_vessel,
                  flight::bodyDamping(rotDrag_, vessel_.caps.size_m, mass_kg, flow.density_kg_m3,
                                      state.angvel_vessel));
  }
  if (enginesOn_) addThrust(air.pressure_Pa, loads);
  Eigen::Vector3d force_planet =
      flight::plusScaled(flight::rotated(state.att, loads.force_vessel), mass_kg,
                         flight::gravityAcceleration(state.pos_planet, r_m));
  const flight::MassProperties mass{mass_kg, pmi_m2_};
  if (vessel_.touchdown && flight::withinContactRange(alt_m, vessel_.caps.size_m)) {
    const flight::ContactLoads ground =
        flight::groundContact(contactParams(*vessel_.touchdown), state, mass, dt_s_);
    flight::addTo(force_planet, ground.force_planet);
    flight::addTo(loads.torque_vessel, ground.torque_vessel);
  }
  return flight::rigidBodyRate(state, mass, force_planet, loads.torque_vessel);
}

void VesselDynamics::addLiftingBodyLoads(const flight::Airflow& flow,
                                         const flight::BodyState& state, double mass_kg,
                                         flight::Wrench& loads) const {
  for (const auto& airfoil : vessel_.airfoils)
    flight::addAirfoilLoads(airfoilParams(*airfoil), flow, loads);
  for (const DragElement& element : vessel_.dragElements)
    if (element.drag != nullptr)
      flight::addDragElementLoads(*element.drag, element.factor, toEigen(element.ref), flow, loads);
  flight::addTo(loads.torque_vessel,
                flight::liftingBodyDamping(rotDrag_, vessel_.caps.crossSections_m2.y, flow,
                                           state.angvel_vessel, pmi_m2_, mass_kg, dt_s_));
}

void VesselDynamics::addThrust(double pressure_Pa, flight::Wrench& loads) const {
  for (const auto& thruster : vessel_.thrusters) {
    const double level = effectiveLevel(vessel_, *thruster, dt_s_);
    if (level > 0) flight::addThrustLoads(thrusterParams(*thruster), level, pressure_Pa, loads);
  }
}

}  // namespace sim
