#include "sim/flight/rigid_attachment.h"

#include <gtest/gtest.h>

#include "tests/support/vector_match.h"

namespace {

using namespace sim::flight;
using Eigen::Quaterniond;
using Eigen::Vector3d;

constexpr double rounding = 1e-9;  // positions of 1e6 m

BodyState movingParent() {
  BodyState parent;
  parent.pos_planet = {6.38e6, 1e3, -2e3};
  parent.vel_planet = {-30, 200, 15};
  parent.att = Quaterniond(Eigen::AngleAxisd(0.8, Vector3d(1, -2, 0.5).normalized()));
  parent.angvel_vessel = {0.1, -0.3, 0.2};
  return parent;
}

// The capsule's hatch and the door's own point, and a point whose rotation vector is not
// perpendicular to its direction.
const AttachPoint hatch{
    {-0.467, 1.262, -0.304}, {-0.664463, 0.664463, 0.342020}, {0.707107, 0.707107, 0}};
const AttachPoint doorLink{{0, -0.01, -0.14}, {0, 0, -1}, {1, 0, 0}};
const AttachPoint slantedLink{{0.2, 0.3, -0.1}, {0, 1, 1}, {1, 1, 0}};

TEST(Rider, SitsOnThePointFacingItWithRotationVectorsParallel) {
  const BodyState parent = movingParent();
  for (const AttachPoint& link : {doorLink, slantedLink}) {
    const BodyState child = riderState(parent, hatch, link);
    EXPECT_TRUE(test::near(child.pos_planet + child.att * link.pos,
                           parent.pos_planet + parent.att * hatch.pos, rounding));
    EXPECT_TRUE(test::near(child.att * link.dir.normalized(),
                           -(parent.att * hatch.dir.normalized()), 1e-12));
    // The rotation vectors, made perpendicular to the directions, agree.
    const auto perpendicular = [](const Vector3d& rot, const Vector3d& dir) {
      const Vector3d d = dir.normalized();
      return Vector3d((rot - rot.dot(d) * d).normalized());
    };
    EXPECT_TRUE(test::near(child.att * perpendicular(link.rot, link.dir),
                           parent.att * perpendicular(hatch.rot, hatch.dir), 1e-12));
  }
}

// A rider takes its parent's centre-of-gravity velocity, without the rotation term.
TEST(Rider, MovesAndTurnsWithItsParent) {
  const BodyState parent = movingParent();
  const BodyState child = riderState(parent, hatch, doorLink);
  EXPECT_EQ(child.vel_planet, parent.vel_planet);
  EXPECT_TRUE(
      test::near(child.att * child.angvel_vessel, parent.att * parent.angvel_vessel, 1e-12));
}

TEST(Rider, RotationVectorAlongTheDirectionStillGivesAPose) {
  const AttachPoint degenerate{{0, 0, 0}, {0, 0, 1}, {0, 0, 2}};
  const BodyState child = riderState(movingParent(), hatch, degenerate);
  EXPECT_TRUE(child.att.coeffs().allFinite());
  EXPECT_TRUE(test::near(child.att * Vector3d(0, 0, 1),
                         -(movingParent().att * hatch.dir.normalized()), 1e-12));
}

// Released, the child gets its own point's velocity in the parent's motion, v + R (r x omega),
// and the kick along the parent point's direction.
TEST(Separation, PointVelocityInTheParentsMotionPlusTheKick) {
  const BodyState parent = movingParent();
  const RiderOffset offset = riderOffset(hatch, doorLink);
  AttachPoint longHatch = hatch;
  longHatch.dir *= 3;  // the kick does not scale with the direction's length
  const Vector3d released = releaseVelocity(parent, offset, longHatch, 10);
  const Vector3d r = offset.pos_parent;
  const Vector3d w = parent.angvel_vessel;
  const Vector3d rCrossW(r.y() * w.z() - r.z() * w.y(), r.z() * w.x() - r.x() * w.z(),
                         r.x() * w.y() - r.y() * w.x());
  const Vector3d expected =
      parent.vel_planet + parent.att * rCrossW + 10 * (parent.att * hatch.dir.normalized());
  EXPECT_TRUE(test::near(released, expected, 1e-12));
}

}  // namespace
