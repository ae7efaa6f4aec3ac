#include "sim/flight/landing_watch.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Eigen::Quaterniond;
using Eigen::Vector3d;
using sim::flight::LandingWatch;

constexpr double dt_s = 0.01;
const Quaterniond tilted(Eigen::AngleAxisd(0.3, Vector3d(1, 2, 3).normalized()));

// Seconds until the watch says Landed, fed a position that creeps by `creep_m` a frame; -1 when
// it does not within `limit_s`.
double landedAfter_s(double creep_m, double limit_s = 20) {
  LandingWatch watch;
  Vector3d pos(6.371e6, 0, 0);
  for (int i = 1; i * dt_s <= limit_s; ++i) {
    pos.y() += creep_m;
    if (watch.atFrameEnd(true, i * dt_s, pos, tilted)) return i * dt_s;
  }
  return -1;
}

TEST(LandingWatch, AVesselAtRestIsLandedOnceFiveSecondsHavePassed) {
  EXPECT_NEAR(landedAfter_s(0), 0.01 + 5, 1.5 * dt_s);
}

TEST(LandingWatch, MovesAgainstTheGrowingAllowance) {
  // The first comparison, 0.1 s in, takes the move since the start; later ones the move of one
  // frame, each against 1e-4 m^2 per second since the start. 10 um a frame passes; 1 mm a frame
  // (1e-4 m^2 over the first 0.1 s) restarts it every time.
  EXPECT_GT(landedAfter_s(1e-5), 0);
  EXPECT_EQ(landedAfter_s(1e-3), -1);
}

TEST(LandingWatch, StopsWhileNotWatchedAndStartsAfresh) {
  LandingWatch watch;
  const Vector3d pos(6.371e6, 0, 0);
  int i = 1;
  for (; i * dt_s < 4; ++i) EXPECT_FALSE(watch.atFrameEnd(true, i * dt_s, pos, tilted));
  EXPECT_FALSE(watch.atFrameEnd(false, i * dt_s, pos, tilted));  // a thruster fires
  EXPECT_FALSE(watch.running());
  const double restart_s = ++i * dt_s;
  bool landed = false;
  for (; !landed && i * dt_s < 20; ++i) landed = watch.atFrameEnd(true, i * dt_s, pos, tilted);
  EXPECT_NEAR((i - 1) * dt_s - restart_s, 5, 1.5 * dt_s);
}

// The attitude is compared by the direction of the quaternions' vector parts: a turn that
// moves the rotation axis restarts the test.
TEST(LandingWatch, TurningRestartsIt) {
  LandingWatch watch;
  const Vector3d pos(6.371e6, 0, 0);
  bool landed = false;
  for (int i = 1; i * dt_s < 10; ++i) {
    const Vector3d axis(std::cos(0.001 * i), std::sin(0.001 * i), 0);
    const Quaterniond turning(Eigen::AngleAxisd(0.3, axis));
    landed = landed || watch.atFrameEnd(true, i * dt_s, pos, turning);
  }
  EXPECT_FALSE(landed);
  EXPECT_NEAR(sim::flight::vectorPartAngle_rad(Quaterniond::Identity(), tilted), 0, 1e-15);
}

}  // namespace
