#include "sim/flight/rigid_attachment.h"

#include <Eigen/Geometry>

namespace sim::flight {
namespace {

// Orthonormal frame whose columns are the unit direction, the rotation vector made
// perpendicular to it, and their cross product.
Eigen::Matrix3d pointFrame(const Eigen::Vector3d& dir, const Eigen::Vector3d& rot) {
  const Eigen::Vector3d d = dir.normalized();
  Eigen::Vector3d r = rot - rot.dot(d) * d;
  // A rotation vector along the direction leaves the roll free: any perpendicular will do.
  r = r.squaredNorm() > 0 ? r.normalized() : d.unitOrthogonal();
  Eigen::Matrix3d frame;
  frame << d, r, d.cross(r);
  return frame;
}

}  // namespace

Eigen::Vector3d pointVelocity(const BodyState& body, const Eigen::Vector3d& r_vessel) {
  // Left-handed frames: a point at r moves with r x omega.
  return body.vel_planet + body.att * r_vessel.cross(body.angvel_vessel);
}

BodyState riderState(const BodyState& parent, const AttachPoint& parentPoint,
                     const AttachPoint& childPoint) {
  const Eigen::Matrix3d target = pointFrame(-parentPoint.dir, parentPoint.rot);
  const Eigen::Matrix3d own = pointFrame(childPoint.dir, childPoint.rot);
  const Eigen::Matrix3d childToParent = target * own.transpose();
  BodyState child;
  child.att = Eigen::Quaterniond(parent.att.toRotationMatrix() * childToParent).normalized();
  child.pos_planet = parent.pos_planet + parent.att * parentPoint.pos - child.att * childPoint.pos;
  const Eigen::Vector3d r_parent = parent.att.conjugate() * (child.pos_planet - parent.pos_planet);
  child.vel_planet = pointVelocity(parent, r_parent);
  child.angvel_vessel = childToParent.transpose() * parent.angvel_vessel;
  return child;
}

void separate(const BodyState& parent, const AttachPoint& parentPoint, double speed_m_s,
              BodyState& child) {
  child.vel_planet += parent.att * (parentPoint.dir.normalized() * speed_m_s);
}

}  // namespace sim::flight
