#include "sim/runtime/attachments.h"

#include <gtest/gtest.h>

#include "host/vessel.h"
#include "sim/flight/rigid_attachment.h"
#include "sim/flight/sun_angles.h"
#include "tests/sim/runtime/test_world.h"
#include "tests/support/vector_match.h"

namespace {

using Eigen::Vector3d;

sim::Attachment& addPoint(sim::Vessel& owner, bool toParent, const VECTOR3& pos, const VECTOR3& dir,
                          const VECTOR3& rot) {
  owner.attachments.push_back(std::make_unique<sim::Attachment>());
  sim::Attachment& point = *owner.attachments.back();
  point.owner = &owner;
  point.toParent = toParent;
  point.pos = pos;
  point.dir = dir;
  point.rot = rot;
  return point;
}

// A spinning capsule carrying a door on its hatch.
struct Assembly {
  test::TestWorld world;
  sim::Vessel& capsule = world.add("capsule");
  sim::Vessel& door = world.add("door");
  sim::Attachment& hatch = addPoint(capsule, false, {-0.467, 1.262, -0.304},
                                    {-0.664463, 0.664463, 0.342020}, {0.707107, 0.707107, 0});
  sim::Attachment& link = addPoint(door, true, {0, -0.01, -0.14}, {0, 0, -1}, {1, 0, 0});

  Assembly() {
    capsule.body.pos_planet = test::above(9000);
    capsule.body.vel_planet = {-180, 20, 40};
    capsule.body.att =
        Eigen::Quaterniond(Eigen::AngleAxisd(2.0, Vector3d(0.3, 1, -0.2).normalized()));
    capsule.body.angvel_vessel = {0.2, 0.5, -0.1};
    sim::attachChild(hatch, door, link);
  }
};

TEST(Detach, ChildKeepsTheParentsVelocityAtItsPlaceAndGainsTheKickAlongTheHatch) {
  Assembly a;
  const sim::flight::BodyState parentBefore = a.capsule.body;
  const Vector3d offset_capsule =
      a.capsule.body.att.conjugate() * (a.door.body.pos_planet - a.capsule.body.pos_planet);
  const Vector3d hatchDir_planet =
      a.capsule.body.att * Vector3d(-0.664463, 0.664463, 0.342020).normalized();

  sim::releaseChild(a.capsule, a.hatch, 10);

  EXPECT_TRUE(test::near(
      a.door.body.vel_planet,
      sim::flight::pointVelocity(parentBefore, offset_capsule) + 10 * hatchDir_planet, 1e-9));
  EXPECT_EQ(a.capsule.body.vel_planet, parentBefore.vel_planet);  // no recoil
  EXPECT_EQ(a.capsule.body.angvel_vessel, parentBefore.angvel_vessel);
  EXPECT_EQ(a.door.parentLink(), nullptr);
  EXPECT_EQ(a.hatch.child, nullptr);
}

TEST(Detach, TheFreedChildFliesOnItsOwn) {
  Assembly a;
  sim::releaseChild(a.capsule, a.hatch, 10);
  const Vector3d separating = a.door.body.vel_planet - a.capsule.body.vel_planet;
  a.world.run(1, 0.01);
  const Vector3d gap = a.door.body.pos_planet - a.capsule.body.pos_planet;
  EXPECT_GT(gap.dot(separating.normalized()), 5);  // about 10 m/s apart, minus drag
}

// A module that lets its child go from its post-step callback, once.
class ReleasingModule : public VESSEL2 {
 public:
  ReleasingModule(sim::Vessel& record, sim::Attachment& hatch)
      : VESSEL2(record.handle(), 1), hatch_(hatch) {
    record.iface = this;
  }
  void clbkPostStep(double, double, double) override {
    if (hatch_.child != nullptr) DetachChild(&hatch_, 0);
  }

 private:
  sim::Attachment& hatch_;
};

// Let go from clbkPostStep, the child starts again where it was at the frame's start in the
// global frame: Earth has moved on by its orbital velocity times the frame, so over Earth the
// child is that far back, with its frame-start velocity, and its new attitude.
TEST(Detach, FromThePostStepTheChildRestartsFromTheFrameStart) {
  Assembly a;
  ReleasingModule module(a.capsule, a.hatch);
  const sim::flight::BodyState doorAtStart = a.door.body;
  const sim::flight::BodyState capsuleAtStart = a.capsule.body;
  const Vector3d offset_capsule =
      capsuleAtStart.att.conjugate() * (doorAtStart.pos_planet - capsuleAtStart.pos_planet);
  const double mjd0 = a.world.simulation.mjd;
  constexpr double dt_s = 0.01;
  a.world.step(dt_s);
  ASSERT_EQ(a.door.parentLink(), nullptr);
  const Vector3d earthShift = -sim::flight::earthOrbitalVelocity_planet(mjd0 + dt_s / 86400) * dt_s;
  EXPECT_NEAR(earthShift.norm(), 300, 10);  // 29.8 km/s for 10 ms
  EXPECT_TRUE(test::near(a.door.body.pos_planet, doorAtStart.pos_planet + earthShift, 1e-6));
  // Its velocity is that of its place in the capsule's frame-start motion.
  EXPECT_TRUE(test::near(a.door.body.vel_planet,
                         sim::flight::pointVelocity(capsuleAtStart, offset_capsule), 1e-6));
  EXPECT_GT(a.door.body.att.angularDistance(doorAtStart.att), 1e-4);  // the capsule turned
}

TEST(Riding, ChildStaysOnTheParentsPointThroughTheFrames) {
  Assembly a;
  a.world.run(2, 0.01);
  const Vector3d hatch_planet =
      a.capsule.body.pos_planet + a.capsule.body.att * Vector3d(-0.467, 1.262, -0.304);
  const Vector3d link_planet = a.door.body.pos_planet + a.door.body.att * Vector3d(0, -0.01, -0.14);
  EXPECT_TRUE(test::near(link_planet, hatch_planet, 1e-8));
}

}  // namespace
