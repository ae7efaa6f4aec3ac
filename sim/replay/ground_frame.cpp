#include "sim/replay/ground_frame.h"

#include <cmath>

#include "sim/flight/planet.h"

namespace sim::cli {
namespace {

// Any horizontal direction: the planet's x axis laid into the tangent plane, or its z axis
// where x points (nearly) up.
Eigen::Vector3d horizontalOf(const Eigen::Vector3d& up) {
  constexpr double nearlyParallel = 0.9;
  const Eigen::Vector3d seed =
      std::abs(up.x()) < nearlyParallel ? Eigen::Vector3d::UnitX() : Eigen::Vector3d::UnitZ();
  return (seed - seed.dot(up) * up).normalized();
}

const Eigen::Matrix3d mirrorZ = Eigen::Vector3d(1, 1, -1).asDiagonal();

}  // namespace

GroundFrame::GroundFrame(const Eigen::Vector3d& origin_planet)
    : up_(origin_planet.normalized()),
      east_(horizontalOf(up_)),
      north_(east_.cross(up_)),  // (east, up, north) keeps the planet frame's handedness
      ground_planet_(up_ * flight::earthRadius_m) {}

Eigen::Vector3d GroundFrame::pagePosition(const Eigen::Vector3d& pos_planet) const {
  const Eigen::Vector3d offset = pos_planet - ground_planet_;
  return {offset.dot(east_), flight::altitudeOf(pos_planet), -offset.dot(north_)};
}

Eigen::Quaterniond GroundFrame::pageAttitude(const Eigen::Quaterniond& att_planet) const {
  Eigen::Matrix3d toLocal;
  toLocal.row(0) = east_;
  toLocal.row(1) = up_;
  toLocal.row(2) = north_;
  const Eigen::Matrix3d page = mirrorZ * toLocal * att_planet.toRotationMatrix() * mirrorZ;
  return Eigen::Quaterniond(page).normalized();
}

}  // namespace sim::cli
