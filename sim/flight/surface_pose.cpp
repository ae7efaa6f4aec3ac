/*
 * Converts between a compass heading and an attitude on the ground, and finds how high a vessel
 * stands on its touchdown points. Both directions use the local horizon at the position, and both
 * turn to the vessel's -y axis when +z gives no usable heading.
 */
#include "sim/flight/surface_pose.h"

#include <cmath>
#include <numbers>

#include "sim/flight/earth_frame.h"
#include "sim/flight/local_horizon.h"

namespace sim::flight {
namespace {

constexpr double radPerDeg = std::numbers::pi / 180;
constexpr double verticalWithin = 1e-4;

// The unit normal of the points' plane, on the side of the centre of gravity.
Eigen::Vector3d upOfPoints(const std::array<Eigen::Vector3d, 3>& p) {
  // The order of the points decides the sign of the cross product, so it is turned toward the
  // origin, the centre of gravity. Points in one line have no normal and must not be passed.
  Eigen::Vector3d n = (p[1] - p[0]).cross(p[2] - p[0]).normalized();
  if (n.dot(-p[0]) < 0) n = -n;
  return n;
}

}  // namespace

double headingOf_deg(const Eigen::Vector3d& pos_fixed, const Eigen::Quaterniond& att_fixed) {
  const LocalHorizon h = localHorizonAt(pos_fixed, EarthFrame{});
  Eigen::Vector3d nose = att_fixed * Eigen::Vector3d::UnitZ();
  // One minus the cosine is compared here, so the limit is about 0.8 degrees from the vertical.
  if (1 - std::abs(nose.dot(h.up_planet)) < verticalWithin)
    nose = att_fixed * -Eigen::Vector3d::UnitY();
  // The upward part of the nose drops out of both products, so no projection is needed. Due west
  // gives -90, which becomes 270.
  double heading = std::atan2(nose.dot(h.east_planet), nose.dot(h.north_planet)) / radPerDeg;
  if (heading < 0) heading += 360;
  return heading;
}

Eigen::Quaterniond uprightAttitude(const std::array<Eigen::Vector3d, 3>& points_vessel,
                                   const Eigen::Vector3d& pos_fixed, double heading_deg) {
  const LocalHorizon h = localHorizonAt(pos_fixed, EarthFrame{});
  const Eigen::Vector3d up_vessel = upOfPoints(points_vessel);
  Eigen::Vector3d nose_vessel = Eigen::Vector3d::UnitZ() - up_vessel * up_vessel.z();
  // Here the limit bounds a sine, so it is only about 0.006 degrees.
  if (nose_vessel.norm() < verticalWithin)
    nose_vessel = -Eigen::Vector3d::UnitY() - up_vessel * -up_vessel.y();
  nose_vessel.normalize();
  const double heading = heading_deg * radPerDeg;
  const Eigen::Vector3d nose_fixed =
      h.north_planet * std::cos(heading) + h.east_planet * std::sin(heading);
  // The rotation taking (nose, up, nose x up) of the vessel onto those of the ground.
  Eigen::Matrix3d vessel, ground;
  // Both matrices have orthonormal columns of the same handedness, so the transpose is the inverse
  // and the product is a proper rotation.
  vessel << nose_vessel, up_vessel, nose_vessel.cross(up_vessel);
  ground << nose_fixed, h.up_planet, nose_fixed.cross(h.up_planet);
  return Eigen::Quaterniond(ground * vessel.transpose()).normalized();
}

double uprightHeight_m(const std::array<Eigen::Vector3d, 3>& points_vessel, double sag_m) {
  // With the points' plane 2 m below the centre of gravity and 0.1 m of sag, this gives 1.9 m.
  return upOfPoints(points_vessel).dot(-points_vessel[0]) - sag_m;
}

}  // namespace sim::flight
