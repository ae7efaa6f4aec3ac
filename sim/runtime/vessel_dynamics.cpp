/*
 * Turns a vessel's record into the forces and torques that move it through a frame. heldLoads
 * samples the air once at the starting state, then sums thrust and either the lifting-body or the
 * plain-body loads into one vessel-frame wrench. StageDynamics takes that wrench and, for each
 * integration stage, turns the force with the stage's attitude and adds gravity and, in contact
 * mode, the ground's push. The small converters copy record fields into the flight model's
 * parameter structs, so the formulas never see host types.
 */
#include "sim/runtime/vessel_dynamics.h"

#include <cstddef>

#include "sim/flight/planet.h"
#include "sim/flight/rotation.h"

namespace sim {
namespace {

Eigen::Vector3d toEigen(const VECTOR3& v) {
  return {v.x, v.y, v.z};
}

// Adds to the loads already gathered, so the thrust put there before is kept. The moments of
// inertia go in per unit mass, which is why the mass is passed beside them.
void addLiftingBodyLoads(const Vessel& vessel, const flight::Airflow& flow, double mass_kg,
                         double dt_s, flight::Wrench& loads) {
  if (!flight::liftingBodyLoadsApply(flow)) return;  // no axial airspeed: nothing at all
  for (const auto& airfoil : vessel.airfoils)
    flight::addAirfoilLoads(airfoilParams(*airfoil, vessel.caps), flow, loads);
  // An element whose drag pointer is null adds nothing.
  for (const DragElement& element : vessel.dragElements)
    if (element.drag != nullptr)
      flight::addDragElementLoads(*element.drag, element.factor, toEigen(element.ref), flow, loads);
  flight::addTo(loads.torque_vessel,
                flight::liftingBodyDamping(
                    toEigen(vessel.caps.rotDrag), vessel.caps.crossSections_m2.y, flow,
                    vessel.body.angvel_vessel, toEigen(vessel.caps.effectivePmi()), mass_kg, dt_s));
}

// The counterpart for a vessel without airfoils. Below the still-air speed it returns before the
// damping too, so a vessel spinning in still air gets no damping torque here.
void addPlainBodyLoads(const Vessel& vessel, const flight::Airflow& flow, double mass_kg,
                       flight::Wrench& loads) {
  if (flow.speed_m_s < flight::plainBodyStillAir_m_s) return;
  flight::addTo(loads.force_vessel, flight::bodyDrag(bodyDragParams(vessel.caps), flow));
  flight::addTo(loads.torque_vessel,
                flight::bodyDamping(toEigen(vessel.caps.rotDrag), vessel.caps.size_m, mass_kg,
                                    flow.density_kg_m3, vessel.body.angvel_vessel));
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

flight::AirfoilParams airfoilParams(const Airfoil& airfoil, const ClassCaps& caps) {
  flight::AirfoilParams params;
  // Any alignment other than LIFT_HORIZONTAL is taken as vertical.
  params.plane = airfoil.align == LIFT_HORIZONTAL ? flight::LiftPlane::Horizontal
                                                  : flight::LiftPlane::Vertical;
  params.ref_vessel = toEigen(airfoil.ref);
  params.coefficients = airfoil.coefficients;
  params.chord_m = airfoil.chord_m;
  params.area_m2 = airfoil.area_m2;
  params.crossSections_m2 = toEigen(caps.crossSections_m2);
  return params;
}

flight::BodyDragParams bodyDragParams(const ClassCaps& caps) {
  flight::BodyDragParams params;
  params.crossSections_m2 = toEigen(caps.crossSections_m2);
  params.cwZPos = caps.cwZPos;
  params.cwX = caps.cwX;
  params.cwY = caps.cwY;
  return params;
}

// Friction comes from the touchdown record, not from ClassCaps, so a later change to the caps does
// not alter the contact.
flight::ContactParams contactParams(const TouchdownPoints& touchdown) {
  flight::ContactParams params;
  for (std::size_t i = 0; i < 3; ++i) params.points_vessel[i] = toEigen(touchdown.points[i]);
  params.stiffness_N_per_m = touchdown.stiffness_N_per_m;
  params.damping_N_s_per_m = touchdown.damping_N_s_per_m;
  params.muLng = touchdown.muLng;
  params.muLat = touchdown.muLat;
  return params;
}

// A thruster without a tank never counts as firing, whatever its level.
bool isFiring(const Thruster& thruster) {
  return thruster.level > 0 && thruster.tank != nullptr && thruster.tank->mass_kg > 0;
}

// Stricter than isFiring: a thruster of zero maximum thrust does not count.
bool anyThrusterFiring(const Vessel& vessel) {
  for (const auto& thruster : vessel.thrusters)
    if (isFiring(*thruster) && thruster->maxThrust_N > 0) return true;
  return false;
}

// Tests the level but not the tank's contents, so an empty tank still reports what its open
// thrusters ask for. Thrusters are matched by tank address, so `tank` must be the vessel's own
// object, not a copy.
double demandOn(const Vessel& vessel, const Propellant& tank) {
  double demand_kg_s = 0;
  for (const auto& thruster : vessel.thrusters)
    if (thruster->tank == &tank && thruster->level > 0)
      demand_kg_s +=
          flight::propellantFlow_kg_s(thrusterParams(*thruster), thruster->level, tank.efficiency);
  return demand_kg_s;
}

Eigen::Vector3d airVelocity_planet(const flight::BodyState& body, const AirContext& context) {
  return flight::airVelocity_planet(context.wind, context.earth, body.pos_planet);
}

AirAt airAt(const flight::BodyState& body, const AirContext& context) {
  AirAt at;
  at.air = flight::earthAtmosphere(flight::altitudeOf(body.pos_planet), context.sun);
  // Vessel velocity minus air velocity, both in the planet frame; only the difference is turned
  // into the vessel frame, where the loads are worked out.
  const Eigen::Vector3d relative_planet =
      flight::differenceOf(body.vel_planet, airVelocity_planet(body, context));
  at.flow = flight::airflowOf(flight::unrotated(body.att, relative_planet), at.air);
  return at;
}

// The thrust of the firing thrusters at the ambient pressure.
static flight::Wrench thrustLoads(const Vessel& vessel, double pressure_Pa) {
  flight::Wrench loads;
  for (const auto& thruster : vessel.thrusters)
    if (isFiring(*thruster))
      flight::addThrustLoads(thrusterParams(*thruster), thruster->level, pressure_Pa, loads);
  return loads;
}

HeldLoads heldLoads(const Vessel& vessel, const AirContext& context, double dt_s) {
  HeldLoads held;
  // Taken once, so the damping here and the later division by mass use the same value even if the
  // tanks drain afterwards.
  held.mass_kg = vessel.totalMass_kg();
  const AirAt at = airAt(vessel.body, context);
  held.wrench = thrustLoads(vessel, at.air.pressure_Pa);
  // A single airfoil switches the whole vessel to the lifting-body model; the two are never added
  // together. Drag elements are summed only in that branch.
  if (!vessel.airfoils.empty())
    addLiftingBodyLoads(vessel, at.flow, held.mass_kg, dt_s, held.wrench);
  else
    addPlainBodyLoads(vessel, at.flow, held.mass_kg, held.wrench);
  return held;
}

// Keeps references to the vessel, the loads and the Earth frame, so all three must outlive this
// object. The force is divided by mass here once: 4000 N on 2000 kg is held as 2 m/s² for every
// stage.
StageDynamics::StageDynamics(const Vessel& vessel, const HeldLoads& loads,
                             const flight::EarthFrame& earth, bool contactMode, double h_s)
    : vessel_(vessel),
      loads_(loads),
      earth_(earth),
      contactMode_(contactMode),
      h_s_(h_s),
      pmi_m2_(toEigen(vessel.caps.effectivePmi())),
      forcePerMass_vessel_(flight::scaled(loads.wrench.force_vessel, 1 / loads.mass_kg)) {
  // Without touchdown points contact_ stays empty and every stage skips the ground.
  if (vessel.touchdown) contact_ = contactParams(*vessel.touchdown);
}

// The stage time is ignored: the held loads and the Earth frame stay fixed, so only the state
// matters.
flight::Acceleration StageDynamics::operator()(const flight::BodyState& state, double) const {
  const double r_m = flight::lengthOf(state.pos_planet);
  flight::Acceleration acc;
  acc.linear_planet = flight::sumOf(flight::rotated(state.att, forcePerMass_vessel_),
                                    flight::gravityAcceleration(state.pos_planet, r_m));
  Eigen::Vector3d torque = loads_.wrench.torque_vessel;
  // A cheap height test against the vessel's size comes first, so that a vessel high up skips the
  // work on its points.
  if (contact_ && flight::withinContactRange(r_m - flight::earthRadius_m, vessel_.caps.size_m)) {
    if (contactMode_) {
      const flight::MassProperties mass{loads_.mass_kg, pmi_m2_};
      const flight::ContactLoads ground = flight::groundContact(
          *contact_, state, flight::surfaceVelocity_planet(earth_, state.pos_planet), mass, h_s_);
      acc.linear_planet = flight::plusScaled(acc.linear_planet, 1 / loads_.mass_kg,
                                             flight::rotated(state.att, ground.force_vessel));
      flight::addTo(torque, ground.torque_vessel);
    } else {
      // Once set, the flag stays set for this object's life, so contact in any stage is still
      // known after the last one. No ground force is added in this mode.
      for (const Eigen::Vector3d& point : contact_->points_vessel)
        if (!foundContact_ && flight::pointDepth_m(state, point) > 0) foundContact_ = true;
    }
  }
  // The inertia is per unit mass (size 10 with none declared gives 20, 20, 10 m²), so the torque
  // must be divided by mass to match.
  acc.angular_vessel = flight::angularAcceleration(pmi_m2_, state.angvel_vessel,
                                                   flight::scaled(torque, 1 / loads_.mass_kg));
  return acc;
}

}  // namespace sim
