// The pose of a child body riding rigidly on a parent, and the kick it gets when released.
#pragma once

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "sim/flight/body_state.h"

namespace sim::flight {

// An attachment point in its body's frame: position relative to the centre of gravity (m),
// direction and rotation vectors.
struct AttachPoint {
  Eigen::Vector3d pos, dir, rot;
};

// Velocity in the planet frame of the point r_vessel of a body.
Eigen::Vector3d pointVelocity(const BodyState& body, const Eigen::Vector3d& r_vessel);

// Where a rider sits in its parent's frame: it stays there while it is attached.
struct RiderOffset {
  Eigen::Quaterniond childToParent = Eigen::Quaterniond::Identity();
  Eigen::Vector3d pos_parent = Eigen::Vector3d::Zero();  // the child's centre of gravity, m
};

// The offset that puts the child's point `childPoint` on the parent's `parentPoint`, its
// direction turned opposite the parent's and its rotation vector parallel to the parent's.
RiderOffset riderOffset(const AttachPoint& parentPoint, const AttachPoint& childPoint);

// The rider's state: it moves with the parent's centre-of-gravity velocity (without the
// parent's rotation term) and turns with the parent.
BodyState riderState(const BodyState& parent, const RiderOffset& offset);
BodyState riderState(const BodyState& parent, const AttachPoint& parentPoint,
                     const AttachPoint& childPoint);

// Separation: the child gets the velocity of its own place in the parent's motion, and gains
// speed_m_s along the parent point's direction, in the planet frame. The parent gets no recoil.
Eigen::Vector3d releaseVelocity(const BodyState& parent, const RiderOffset& offset,
                                const AttachPoint& parentPoint, double speed_m_s);

}  // namespace sim::flight
