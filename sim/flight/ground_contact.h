// Ground contact on the spherical surface at the mean radius, point by point and axis by axis:
// at each touchdown point below the surface a spring and damper along the normal and friction
// along and across the vessel's long axis, each axis's friction capped so that it cannot
// reverse the centre of gravity's slip within one sub-step, and the whole torque capped so that
// it cannot turn the vessel by more than 10 degrees within one.
#pragma once

#include <Eigen/Core>
#include <array>

#include "sim/flight/body_state.h"
#include "sim/flight/rigid_body.h"

namespace sim::flight {

struct ContactParams {
  std::array<Eigen::Vector3d, 3> points_vessel{};  // m, from the centre of gravity
  double stiffness_N_per_m = 0;
  double damping_N_s_per_m = 0;
  double muLng = 0;  // along p0 - (p1 + p2) / 2
  double muLat = 0;  // across it
};

struct ContactLoads {
  Eigen::Vector3d force_vessel = Eigen::Vector3d::Zero();
  Eigen::Vector3d torque_vessel = Eigen::Vector3d::Zero();
  int pointsInContact = 0;
};

// Contact is looked for only while the centre of gravity is at most 2 x size, and at most
// 10 km, above the surface.
bool withinContactRange(double alt_m, double size_m);

// Depth of a touchdown point below the surface, m; negative above it.
double pointDepth_m(const BodyState& body, const Eigen::Vector3d& point_vessel);

// The contact flag a frame ends with: some touchdown point lies below the horizontal plane
// through the surface under the centre of gravity.
bool belowGroundPlane(const ContactParams& contact, const BodyState& body);

// The ground's loads on the body, vessel frame. groundVel_planet is the velocity of the
// ground under the centre of gravity; h_s the integration sub-step.
ContactLoads groundContact(const ContactParams& contact, const BodyState& body,
                           const Eigen::Vector3d& groundVel_planet, const MassProperties& mass,
                           double h_s);

}  // namespace sim::flight
