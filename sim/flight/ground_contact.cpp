#include "sim/flight/ground_contact.h"

#include <algorithm>
#include <cmath>

#include "sim/flight/planet.h"
#include "sim/flight/rigid_attachment.h"

namespace sim::flight {
namespace {

constexpr double maxSpringDepth_m = 1;
constexpr double maxFrictionDepth_m = 0.1;
constexpr double fullFrictionSlip_m_s = 10;
constexpr double frictionSlipScale_s_per_m = 0.1;

// Mass that a push along unit_vessel at r_vessel meets: m / (1 + sum (r x u)_i^2 / pmi_i).
double effectiveMass(const MassProperties& mass, const Eigen::Vector3d& r_vessel,
                     const Eigen::Vector3d& unit_vessel) {
  const Eigen::Vector3d lever = r_vessel.cross(unit_vessel);
  return mass.mass_kg / (1 + lever.cwiseAbs2().cwiseQuotient(mass.pmi_m2).sum());
}

// Unit vectors along and across the vessel's longitudinal axis, in the ground plane.
struct GroundAxes {
  Eigen::Vector3d along, across;
};

GroundAxes groundAxes(const ContactParams& contact, const BodyState& body,
                      const Eigen::Vector3d& normal) {
  const auto& p = contact.points_vessel;
  const Eigen::Vector3d axis = body.att * (p[0] - 0.5 * (p[1] + p[2]));
  Eigen::Vector3d along = axis - axis.dot(normal) * normal;
  if (along.squaredNorm() == 0) along = normal.unitOrthogonal();
  along.normalize();
  return {along, normal.cross(along)};
}

Eigen::Vector3d frictionForce(const ContactParams& contact, const GroundAxes& axes,
                              const Eigen::Vector3d& slip, double depth_m) {
  const double slipSpeed = slip.norm();
  if (slipSpeed == 0) return Eigen::Vector3d::Zero();
  const double scale =
      slipSpeed < fullFrictionSlip_m_s ? std::sqrt(frictionSlipScale_s_per_m * slipSpeed) : 1.0;
  const double base = contact.stiffness_N_per_m * std::min(depth_m, maxFrictionDepth_m) * scale;
  const Eigen::Vector3d unit = slip / slipSpeed;
  return -base * (contact.muLng * unit.dot(axes.along) * axes.along +
                  contact.muLat * unit.dot(axes.across) * axes.across);
}

// Scales `friction` down so that, shared among `points` points, it cannot stop more than the
// slip within one step.
Eigen::Vector3d capFriction(const Eigen::Vector3d& friction, const Eigen::Vector3d& slip,
                            const BodyState& body, const Eigen::Vector3d& r_vessel,
                            const MassProperties& mass, int points, double dt_s) {
  const double force_N = friction.norm();
  if (force_N == 0) return friction;
  const Eigen::Vector3d unit_vessel = body.att.conjugate() * (friction / force_N);
  const double limit_N = effectiveMass(mass, r_vessel, unit_vessel) * slip.norm() / (dt_s * points);
  return force_N <= limit_N ? friction : friction * (limit_N / force_N);
}

}  // namespace

double pointDepth_m(const BodyState& body, const Eigen::Vector3d& point_vessel) {
  return -altitudeOf(body.pos_planet + body.att * point_vessel);
}

ContactLoads groundContact(const ContactParams& contact, const BodyState& body,
                           const MassProperties& mass, double dt_s) {
  ContactLoads loads;
  std::array<double, 3> depth{};
  for (int i = 0; i < 3; ++i) {
    depth[i] = pointDepth_m(body, contact.points_vessel[i]);
    if (depth[i] > 0) ++loads.pointsInContact;
  }
  if (loads.pointsInContact == 0) return loads;
  const Eigen::Vector3d normal = body.pos_planet.normalized();
  const GroundAxes axes = groundAxes(contact, body, normal);
  for (int i = 0; i < 3; ++i) {
    if (depth[i] <= 0) continue;
    const Eigen::Vector3d& r = contact.points_vessel[i];
    const Eigen::Vector3d pointVel = pointVelocity(body, r);
    const double normalSpeed = pointVel.dot(normal);
    const Eigen::Vector3d slip = pointVel - normalSpeed * normal;
    const double spring_N = contact.stiffness_N_per_m * std::min(depth[i], maxSpringDepth_m);
    const Eigen::Vector3d push = (spring_N - contact.damping_N_s_per_m * normalSpeed) * normal;
    const Eigen::Vector3d friction = capFriction(frictionForce(contact, axes, slip, depth[i]), slip,
                                                 body, r, mass, loads.pointsInContact, dt_s);
    const Eigen::Vector3d force = push + friction;
    loads.force_planet += force;
    loads.torque_vessel += (body.att.conjugate() * force).cross(r);
  }
  return loads;
}

}  // namespace sim::flight
