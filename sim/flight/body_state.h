// The kinematic state of one rigid body in the planet frame.
#pragma once

#include <Eigen/Geometry>

namespace sim::flight {

// Planet frame: centred on the planet, not rotating. Vessel frame: left-handed, x right,
// y up, z forward, origin at the centre of gravity.
struct BodyState {
  Eigen::Vector3d pos_planet = Eigen::Vector3d::Zero();  // m
  Eigen::Vector3d vel_planet = Eigen::Vector3d::Zero();  // m/s
  // Rotation from the vessel frame to the planet frame: v_planet = att * v_vessel.
  Eigen::Quaterniond att = Eigen::Quaterniond::Identity();
  Eigen::Vector3d angvel_vessel = Eigen::Vector3d::Zero();  // rad/s, vessel frame
};

}  // namespace sim::flight
