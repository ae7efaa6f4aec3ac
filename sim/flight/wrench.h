// A force and its torque about the centre of gravity, both in the vessel frame.
#pragma once

#include <Eigen/Core>

#include "sim/flight/rotation.h"

namespace sim::flight {

struct Wrench {
  Eigen::Vector3d force_vessel = Eigen::Vector3d::Zero();   // N
  Eigen::Vector3d torque_vessel = Eigen::Vector3d::Zero();  // N m

  // A force acting at r (vessel frame, from the centre of gravity) adds the torque F x r:
  // vessel frames are left-handed.
  void addAt(const Eigen::Vector3d& force, const Eigen::Vector3d& r_vessel) {
    addTo(force_vessel, force);
    addTo(torque_vessel, crossProduct(force, r_vessel));
  }
};

}  // namespace sim::flight
