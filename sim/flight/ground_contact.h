// Three-point ground contact with the spherical surface at the mean radius: a spring and
// damper at each touchdown point below the ground, and friction against the slip.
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
  Eigen::Vector3d force_planet = Eigen::Vector3d::Zero();
  Eigen::Vector3d torque_vessel = Eigen::Vector3d::Zero();
  int pointsInContact = 0;
};

// Contact is looked for only this close to the ground: below 2 x size of altitude.
inline bool withinContactRange(double alt_m, double size_m) {
  return alt_m < 2 * size_m;
}

// Depth of a touchdown point below the ground, m; negative above it.
double pointDepth_m(const BodyState& body, const Eigen::Vector3d& point_vessel);

// The ground's loads on the body. At depth d (capped at 1 m) a point feels k d - c v_n along
// the local vertical, and friction mu k min(d, 0.1) against its slip, scaled by
// sqrt(0.1 |v_slip|) below 10 m/s and capped so that within dt it cannot reverse the slip.
ContactLoads groundContact(const ContactParams& contact, const BodyState& body,
                           const MassProperties& mass, double dt_s);

}  // namespace sim::flight
