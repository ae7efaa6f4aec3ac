// The frame a replay is drawn in: flat ground through the point below where the flight
// starts, metres, right-handed as the page's graphics are (x east-ish, y up, z the other
// horizontal axis).
//
// Vessel and planet frames are left-handed; mirroring z turns either into a right-handed
// frame with the same picture. A point of the vessel frame (x, y, z) is (x, y, -z) on the page,
// and an attitude R becomes S R S with S = diag(1, 1, -1), again a proper rotation. The height
// on the page is the true altitude, so a vessel on the ground sits on the plane y = 0.
#pragma once

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "host/vector3.h"

namespace sim::cli {

class GroundFrame {
 public:
  // `origin_planet` is any point above the ground's origin; its direction is "up".
  explicit GroundFrame(const Eigen::Vector3d& origin_planet);

  // Page position of a planet-frame point: the horizontal offset from the origin, along the
  // tangent plane, and the altitude.
  Eigen::Vector3d pagePosition(const Eigen::Vector3d& pos_planet) const;
  // Page attitude of a vessel whose rotation vessel->planet is `att_planet`.
  Eigen::Quaterniond pageAttitude(const Eigen::Quaterniond& att_planet) const;

 private:
  Eigen::Vector3d up_, east_, north_;  // planet frame, unit
  Eigen::Vector3d ground_planet_;      // the origin on the ground
};

// A vessel-frame vector or point, mirrored into the page's right-handed axes.
inline Eigen::Vector3d pageVector(const VECTOR3& v_vessel) {
  return {v_vessel.x, v_vessel.y, -v_vessel.z};
}

}  // namespace sim::cli
