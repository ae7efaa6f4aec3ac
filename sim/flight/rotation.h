// Turning vectors between the vessel and planet frames, and the cross product, written out
// coefficient by coefficient. They give the same operations in the same order as Eigen's
// quaternion-times-vector and cross(), so results agree to the last bit; the frame loop turns
// several vectors per vessel and evaluation, where Eigen's packet code for three coefficients
// costs more than the arithmetic itself.
#pragma once

#include <Eigen/Core>
#include <Eigen/Geometry>

namespace sim::flight {

inline Eigen::Vector3d crossProduct(const Eigen::Vector3d& a, const Eigen::Vector3d& b) {
  return {a.y() * b.z() - a.z() * b.y(), a.z() * b.x() - a.x() * b.z(),
          a.x() * b.y() - a.y() * b.x()};
}

namespace rotation_detail {

// q v q*, for the unit quaternion (x, y, z, w): with u = 2 (q_vec x v),
// v + w u + q_vec x u.
inline Eigen::Vector3d turned(double x, double y, double z, double w, const Eigen::Vector3d& v) {
  double ux = y * v.z() - z * v.y();
  double uy = z * v.x() - x * v.z();
  double uz = x * v.y() - y * v.x();
  ux += ux;
  uy += uy;
  uz += uz;
  return {v.x() + w * ux + (y * uz - z * uy), v.y() + w * uy + (z * ux - x * uz),
          v.z() + w * uz + (x * uy - y * ux)};
}

}  // namespace rotation_detail

// q * v: a vessel-frame vector in the planet frame, for att = q.
inline Eigen::Vector3d rotated(const Eigen::Quaterniond& q, const Eigen::Vector3d& v) {
  return rotation_detail::turned(q.x(), q.y(), q.z(), q.w(), v);
}

// q.conjugate() * v: a planet-frame vector in the vessel frame, for att = q.
inline Eigen::Vector3d unrotated(const Eigen::Quaterniond& q, const Eigen::Vector3d& v) {
  return rotation_detail::turned(-q.x(), -q.y(), -q.z(), q.w(), v);
}

}  // namespace sim::flight
