#include "sim/flight/ground_contact.h"

#include <algorithm>
#include <cmath>

#include "sim/flight/planet.h"
#include "sim/flight/rigid_attachment.h"
#include "sim/flight/rotation.h"

namespace sim::flight {
namespace {

constexpr double maxSpringDepth_m = 1;
constexpr double maxFrictionDepth_m = 0.1;
constexpr double fullFrictionSlip_m_s = 10;
constexpr double frictionSlipScale_s_per_m = 0.1;

// Mass that a push along unit_vessel at r_vessel meets: m / (1 + sum (r x u)_i^2 / pmi_i).
double effectiveMass(const MassProperties& mass, const Eigen::Vector3d& r_vessel,
                     const Eigen::Vector3d& unit_vessel) {
  const Eigen::Vector3d lever = crossProduct(r_vessel, unit_vessel);
  const Eigen::Vector3d& pmi = mass.pmi_m2;
  return mass.mass_kg / (1 + (lever.x() * lever.x() / pmi.x() + lever.y() * lever.y() / pmi.y() +
                              lever.z() * lever.z() / pmi.z()));
}

// Unit vectors along and across the vessel's longitudinal axis, in the ground plane.
struct GroundAxes {
  Eigen::Vector3d along, across;
};

GroundAxes groundAxes(const ContactParams& contact, const BodyState& body,
                      const Eigen::Vector3d& normal) {
  const auto& p = contact.points_vessel;
  const Eigen::Vector3d axis =
      rotated(body.att, differenceOf(p[0], scaled(sumOf(p[1], p[2]), 0.5)));
  Eigen::Vector3d along = differenceOf(axis, scaled(normal, dotOf(axis, normal)));
  if (squaredLengthOf(along) == 0) along = normal.unitOrthogonal();
  along = dividedBy(along, lengthOf(along));
  return {along, crossProduct(normal, along)};
}

Eigen::Vector3d frictionForce(const ContactParams& contact, const GroundAxes& axes,
                              const Eigen::Vector3d& slip, double depth_m) {
  const double slipSpeed = lengthOf(slip);
  if (slipSpeed == 0) return Eigen::Vector3d::Zero();
  const double scale =
      slipSpeed < fullFrictionSlip_m_s ? std::sqrt(frictionSlipScale_s_per_m * slipSpeed) : 1.0;
  const double base = contact.stiffness_N_per_m * std::min(depth_m, maxFrictionDepth_m) * scale;
  const Eigen::Vector3d unit = dividedBy(slip, slipSpeed);
  return scaled(sumOf(scaled(axes.along, contact.muLng * dotOf(unit, axes.along)),
                      scaled(axes.across, contact.muLat * dotOf(unit, axes.across))),
                -base);
}

// Scales `friction` down so that, shared among `points` points, it cannot stop more than the
// slip within one step.
Eigen::Vector3d capFriction(const Eigen::Vector3d& friction, const Eigen::Vector3d& slip,
                            const BodyState& body, const Eigen::Vector3d& r_vessel,
                            const MassProperties& mass, int points, double dt_s) {
  const double force_N = lengthOf(friction);
  if (force_N == 0) return friction;
  const Eigen::Vector3d unit_vessel = unrotated(body.att, dividedBy(friction, force_N));
  const double limit_N =
      effectiveMass(mass, r_vessel, unit_vessel) * lengthOf(slip) / (dt_s * points);
  return force_N <= limit_N ? friction : scaled(friction, limit_N / force_N);
}

}  // namespace

double pointDepth_m(const BodyState& body, const Eigen::Vector3d& point_vessel) {
  return -altitudeOf(sumOf(body.pos_planet, rotated(body.att, point_vessel)));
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
  const Eigen::Vector3d normal = body.pos_planet.normalized();  // nonzero: a point is below
  const GroundAxes axes = groundAxes(contact, body, normal);
  for (int i = 0; i < 3; ++i) {
    if (depth[i] <= 0) continue;
    const Eigen::Vector3d& r = contact.points_vessel[i];
    const Eigen::Vector3d pointVel = pointVelocity(body, r);
    const double normalSpeed = dotOf(pointVel, normal);
    const Eigen::Vector3d slip = differenceOf(pointVel, scaled(normal, normalSpeed));
    const double spring_N = contact.stiffness_N_per_m * std::min(depth[i], maxSpringDepth_m);
    const Eigen::Vector3d push = scaled(normal, spring_N - contact.damping_N_s_per_m * normalSpeed);
    const Eigen::Vector3d friction = capFriction(frictionForce(contact, axes, slip, depth[i]), slip,
                                                 body, r, mass, loads.pointsInContact, dt_s);
    const Eigen::Vector3d force = sumOf(push, friction);
    addTo(loads.force_planet, force);
    addTo(loads.torque_vessel, crossProduct(unrotated(body.att, force), r));
  }
  return loads;
}

}  // namespace sim::flight
