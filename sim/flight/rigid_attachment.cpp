#include "sim/flight/rigid_attachment.h"

#include <Eigen/Geometry>

#include "sim/flight/rotation.h"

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
  return sumOf(body.vel_planet, rotated(body.att, crossProduct(r_vessel, body.angvel_vessel)));
}

RiderOffset riderOffset(const AttachPoint& parentPoint, const AttachPoint& childPoint) {
  const Eigen::Matrix3d target = pointFrame(-parentPoint.dir, parentPoint.rot);
  const Eigen::Matrix3d own = pointFrame(childPoint.dir, childPoint.rot);
  RiderOffset offset;
  offset.childToParent = Eigen::Quaterniond(target * own.transpose()).normalized();
  offset.pos_parent = parentPoint.pos - offset.childToParent * childPoint.pos;
  return offset;
}

BodyState riderState(const BodyState& parent, const RiderOffset& offset) {
  BodyState child;
  child.att = (parent.att * offset.childToParent).normalized();
  child.pos_planet = parent.pos_planet + parent.att * offset.pos_parent;
  child.vel_planet = parent.vel_planet;
  child.angvel_vessel = offset.childToParent.conjugate() * parent.angvel_vessel;
  return child;
}

BodyState riderState(const BodyState& parent, const AttachPoint& parentPoint,
                     const AttachPoint& childPoint) {
  return riderState(parent, riderOffset(parentPoint, childPoint));
}

Eigen::Vector3d releaseVelocity(const BodyState& parent, const RiderOffset& offset,
                                const AttachPoint& parentPoint, double speed_m_s) {
  return pointVelocity(parent, offset.pos_parent) +
         parent.att * (parentPoint.dir.normalized() * speed_m_s);
}

}  // namespace sim::flight
