/*
 * Turns how deep the three touchdown points lie under the surface, and how fast they slip over it,
 * into one force and one torque about the centre of gravity. The work is done in the vessel frame:
 * depths first, then the contact axes, then each point's forces. Friction is capped before
 * anything is summed, because a cap needs all three points' friction at once and the torque must
 * come from the capped values.
 */
#include "sim/flight/ground_contact.h"

#include <algorithm>
#include <cmath>

#include "sim/flight/planet.h"
#include "sim/flight/rotation.h"

namespace sim::flight {
namespace {

constexpr double contactRangeCap_m = 10000;
constexpr double maxSpringDepth_m = 1;
constexpr double maxFrictionDepth_m = 0.1;
constexpr double fullFrictionSlip_m_s = 10;
constexpr double frictionSlipScale_s_per_m = 0.1;
constexpr double maxTurnPerSubstep_rad = 0.174533;  // 10 degrees

double sign(double x) {
  return x > 0 ? 1 : (x < 0 ? -1 : 0);
}

// The friction law's share of full friction at a slip speed.
double slipShare(double slip_m_s) {
  const double speed = std::abs(slip_m_s);
  // The square root reaches 1 at 10 m/s, so the two branches meet without a jump; at 2.5 m/s the
  // share is sqrt(0.25) = 0.5.
  return speed < fullFrictionSlip_m_s ? std::sqrt(frictionSlipScale_s_per_m * speed) : 1.0;
}

// Scales the point forces of one axis so that their sum is no more than stops the centre of
// gravity's motion V along it within the sub-step; with V = 0 they are dropped.
void capAxis(std::array<double, 3>& forces, double v_m_s, double mass_kg, double h_s) {
  if (v_m_s == 0) {
    forces.fill(0);
    return;
  }
  // The force that brings V to zero in one sub-step: 1000 kg at 0.2 m/s with h = 0.01 s gives
  // -20000 N, so a sum of -50000 N is scaled by 0.4.
  const double cap = -mass_kg * v_m_s / h_s;
  const double sum = forces[0] + forces[1] + forces[2];
  // A sum that pushes the same way as V, possible when the body's spin outruns its slip, is left
  // alone. A zero sum also leaves here, before the division below.
  if (sign(sum) != sign(cap) || std::abs(sum) <= std::abs(cap)) return;
  const double scale = cap / sum;
  for (double& f : forces) f *= scale;
}

struct ContactAxes {
  Eigen::Vector3d normal, along, across;  // vessel frame
};

ContactAxes contactAxes(const ContactParams& contact, const BodyState& body) {
  ContactAxes axes;
  axes.normal = unrotated(body.att, dividedBy(body.pos_planet, lengthOf(body.pos_planet)));
  const auto& p = contact.points_vessel;
  const Eigen::Vector3d d = differenceOf(p[0], scaled(sumOf(p[1], p[2]), 0.5));
  Eigen::Vector3d along = differenceOf(d, scaled(axes.normal, dotOf(d, axes.normal)));
  // A long axis pointing straight up or down has no horizontal part to divide by its length; any
  // horizontal direction serves then.
  if (squaredLengthOf(along) == 0) along = axes.normal.unitOrthogonal();
  axes.along = dividedBy(along, lengthOf(along));
  axes.across = crossProduct(axes.normal, axes.along);
  return axes;
}

// Scales the torque down so that within one sub-step it turns the body by at most 10 degrees.
Eigen::Vector3d cappedTorque(const Eigen::Vector3d& torque, const BodyState& body,
                             const MassProperties& mass, double h_s) {
  const Eigen::Vector3d angaccel =
      angularAcceleration(mass.pmi_m2, body.angvel_vessel, scaled(torque, 1 / mass.mass_kg));
  const double turn_rad = lengthOf(angaccel) * h_s * h_s;
  return turn_rad > maxTurnPerSubstep_rad ? scaled(torque, maxTurnPerSubstep_rad / turn_rad)
                                          : torque;
}

}  // namespace

bool withinContactRange(double alt_m, double size_m) {
  return alt_m <= std::min(2 * size_m, contactRangeCap_m);
}

double pointDepth_m(const BodyState& body, const Eigen::Vector3d& point_vessel) {
  return -altitudeOf(sumOf(body.pos_planet, rotated(body.att, point_vessel)));
}

bool belowGroundPlane(const ContactParams& contact, const BodyState& body) {
  const double r_m = lengthOf(body.pos_planet);
  const Eigen::Vector3d up = dividedBy(body.pos_planet, r_m);
  const double alt_m = r_m - earthRadius_m;
  // The plane ignores the surface's curve, so this can differ from pointDepth_m: 1 km to the side
  // the sphere has dropped by about 0.08 m, and a point in that gap counts here but has a negative
  // depth.
  for (const Eigen::Vector3d& point : contact.points_vessel)
    if (alt_m + dotOf(up, rotated(body.att, point)) < 0) return true;
  return false;
}

ContactLoads groundContact(const ContactParams& contact, const BodyState& body,
                           const Eigen::Vector3d& groundVel_planet, const MassProperties& mass,
                           double h_s) {
  ContactLoads loads;
  std::array<double, 3> depth{};
  for (std::size_t i = 0; i < 3; ++i) {
    // The 1 m limit bounds the spring force of a deep point; a point above the surface keeps its
    // negative depth, which both loops below pass over.
    depth[i] = std::min(pointDepth_m(body, contact.points_vessel[i]), maxSpringDepth_m);
    if (depth[i] > 0) ++loads.pointsInContact;
  }
  if (loads.pointsInContact == 0) return loads;
  const ContactAxes axes = contactAxes(contact, body);
  const Eigen::Vector3d slip_vessel =
      unrotated(body.att, differenceOf(body.vel_planet, groundVel_planet));
  std::array<double, 3> normal{}, along{}, across{};
  for (std::size_t i = 0; i < 3; ++i) {
    if (depth[i] <= 0) continue;
    const Eigen::Vector3d& r = contact.points_vessel[i];
    // The frames are left-handed, so spin moves a point by r x omega and the torque below is f x
    // r; swapping either order would reverse its sign.
    const Eigen::Vector3d u = sumOf(slip_vessel, crossProduct(r, body.angvel_vessel));
    const double uAlong = dotOf(u, axes.along), uAcross = dotOf(u, axes.across);
    const double grip_N = contact.stiffness_N_per_m * std::min(depth[i], maxFrictionDepth_m);
    normal[i] =
        contact.stiffness_N_per_m * depth[i] - contact.damping_N_s_per_m * dotOf(u, axes.normal);
    along[i] = -sign(uAlong) * contact.muLng * grip_N * slipShare(uAlong);
    across[i] = -sign(uAcross) * contact.muLat * grip_N * slipShare(uAcross);
  }
  capAxis(along, dotOf(slip_vessel, axes.along), mass.mass_kg, h_s);
  capAxis(across, dotOf(slip_vessel, axes.across), mass.mass_kg, h_s);
  Eigen::Vector3d torque = Eigen::Vector3d::Zero();
  for (std::size_t i = 0; i < 3; ++i) {
    if (depth[i] <= 0) continue;
    const Eigen::Vector3d f =
        sumOf(sumOf(scaled(axes.normal, normal[i]), scaled(axes.along, along[i])),
              scaled(axes.across, across[i]));
    addTo(loads.force_vessel, f);
    addTo(torque, crossProduct(f, contact.points_vessel[i]));
  }
  loads.torque_vessel = cappedTorque(torque, body, mass, h_s);
  return loads;
}

}  // namespace sim::flight
