/*
 * Decides whether a vessel has come to rest, keeping a start time and the last stored pose between
 * calls; it expects one call per frame in time order, and a call with watching false ends the run.
 */
#include "sim/flight/landing_watch.h"

#include <algorithm>
#include <cmath>

namespace sim::flight {

double vectorPartAngle_rad(const Eigen::Quaterniond& a, const Eigen::Quaterniond& b) {
  const Eigen::Vector3d u = a.vec(), v = b.vec();
  const double lengths = u.norm() * v.norm();
  if (lengths == 0) return 0;
  // Rounding can push the ratio just past 1, where acos would give NaN.
  return std::acos(std::clamp(u.dot(v) / lengths, -1.0, 1.0));
}

void LandingWatch::restart(double t_s, const Eigen::Vector3d& pos_fixed,
                           const Eigen::Quaterniond& att) {
  running_ = true;
  start_s_ = t_s;
  pos_fixed_ = pos_fixed;
  att_ = att;
}

bool LandingWatch::atFrameEnd(bool watching, double t_s, const Eigen::Vector3d& pos_fixed,
                              const Eigen::Quaterniond& att) {
  if (!watching) {
    running_ = false;
    return false;
  }
  if (!running_) {
    restart(t_s, pos_fixed, att);
    return false;
  }
  const double elapsed_s = t_s - start_s_;
  if (elapsed_s < firstCompare_s) return false;
  const double moved_m2 = (pos_fixed - pos_fixed_).squaredNorm();
  const double turned_rad = vectorPartAngle_rad(att_, att);
  pos_fixed_ = pos_fixed;
  att_ = att;
  // The allowance grows with the elapsed time: 3 s in, 2e-4 passes and 4e-4 restarts the run.
  if (moved_m2 > movePerSecond * elapsed_s || turned_rad > movePerSecond * elapsed_s) {
    start_s_ = t_s;
    return false;
  }
  return elapsed_s > settleTime_s;
}

}  // namespace sim::flight
