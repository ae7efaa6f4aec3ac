// The 3-vector arithmetic of the frame loop, written out coefficient by coefficient: turning
// vectors between the vessel and planet frames, cross products, lengths, sums and scalings.
// Each gives the same operations in the same order as the Eigen expression it stands for
// (quaternion times vector, cross(), norm(), +, *), so results agree to the last bit. The
// frame loop runs them many times per vessel and evaluation, where Eigen's packet code for
// three coefficients, mixed with scalar code, costs more than the arithmetic itself.
#pragma once

#include <Eigen/Core>
#include <Eigen/Geometry>
#include <cmath>

namespace sim::flight {

inline double dotOf(const Eigen::Vector3d& a, const Eigen::Vector3d& b) {
  return a.x() * b.x() + a.y() * b.y() + a.z() * b.z();
}

inline double squaredLengthOf(const Eigen::Vector3d& v) {
  return dotOf(v, v);
}

// |v|, summed as Eigen's norm() sums: x^2 + y^2, then z^2.
inline double lengthOf(const Eigen::Vector3d& v) {
  return std::sqrt(squaredLengthOf(v));
}

// v / s, divided coefficient by coefficient as Eigen's v / s and normalize() do.
inline Eigen::Vector3d dividedBy(const Eigen::Vector3d& v, double s) {
  return {v.x() / s, v.y() / s, v.z() / s};
}

inline Eigen::Vector3d scaled(const Eigen::Vector3d& v, double s) {
  return {v.x() * s, v.y() * s, v.z() * s};
}

inline Eigen::Vector3d sumOf(const Eigen::Vector3d& a, const Eigen::Vector3d& b) {
  return {a.x() + b.x(), a.y() + b.y(), a.z() + b.z()};
}

inline Eigen::Vector3d differenceOf(const Eigen::Vector3d& a, const Eigen::Vector3d& b) {
  return {a.x() - b.x(), a.y() - b.y(), a.z() - b.z()};
}

// a + s b
inline Eigen::Vector3d plusScaled(const Eigen::Vector3d& a, double s, const Eigen::Vector3d& b) {
  return {a.x() + s * b.x(), a.y() + s * b.y(), a.z() + s * b.z()};
}

inline void addTo(Eigen::Vector3d& a, const Eigen::Vector3d& b) {
  a.x() += b.x();
  a.y() += b.y();
  a.z() += b.z();
}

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
