// The pose of a child body riding rigidly on a parent, and the kick it gets when released.
#pragma once

#include <Eigen/Core>

#include "sim/flight/body_state.h"

namespace sim::flight {

// An attachment point in its body's frame: position relative to the centre of gravity (m),
// direction and rotation vectors.
struct AttachPoint {
  Eigen::Vector3d pos, dir, rot;
};

// Velocity in the planet frame of the point r_vessel of a body.
Eigen::Vector3d pointVelocity(const BodyState& body, const Eigen::Vector3d& r_vessel);

// The child's state when its point `childPoint` sits on the parent's `parentPoint`, its
// direction turned opposite the parent's and its rotation vector parallel to the parent's.
// The child moves with the parent's velocity at its own centre and the parent's rotation.
BodyState riderState(const BodyState& parent, const AttachPoint& parentPoint,
                     const AttachPoint& childPoint);

// Separation: the child gains speed_m_s along the parent point's direction, in the planet
// frame. The parent gets no recoil.
void separate(const BodyState& parent, const AttachPoint& parentPoint, double speed_m_s,
              BodyState& child);

}  // namespace sim::flight
