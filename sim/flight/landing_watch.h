// The test by which a vessel resting on the ground becomes Landed. It runs at each frame's end
// while the vessel is free, in ground contact and not thrusting. From its start it compares,
// frame by frame once 0.1 s have passed, the vessel's planet-fixed position and its attitude
// with those of the frame before: a move of more than 1e-4 m^2 (squared distance) or 1e-4 rad
// per second since the start restarts it; 5 s without such a move, and the vessel is Landed.
#pragma once

#include <Eigen/Core>
#include <Eigen/Geometry>

namespace sim::flight {

class LandingWatch {
 public:
  static constexpr double firstCompare_s = 0.1;
  static constexpr double settleTime_s = 5;
  static constexpr double movePerSecond = 1e-4;  // m^2 or rad, per second since the start

  // One frame's end at time t_s. `watching` is false while the test does not run (attached,
  // out of contact or thrusting): it stops. Returns true when the vessel is to be Landed.
  bool atFrameEnd(bool watching, double t_s, const Eigen::Vector3d& pos_fixed,
                  const Eigen::Quaterniond& att);

  bool running() const { return running_; }

 private:
  void restart(double t_s, const Eigen::Vector3d& pos_fixed, const Eigen::Quaterniond& att);

  bool running_ = false;
  double start_s_ = 0;
  Eigen::Vector3d pos_fixed_ = Eigen::Vector3d::Zero();
  Eigen::Quaterniond att_ = Eigen::Quaterniond::Identity();
};

// The angle between the vector parts of two quaternions, rad; 0 when either is zero.
double vectorPartAngle_rad(const Eigen::Quaterniond& a, const Eigen::Quaterniond& b);

}  // namespace sim::flight
