#include "sim/flight/propagator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using Eigen::Vector3d;
using sim::flight::Acceleration;
using sim::flight::BodyState;
using sim::flight::flightStepPlan;
using sim::flight::PropagatorLevel;

constexpr double radPerDeg = std::numbers::pi / 180;

TEST(StepPlan, LevelAndSubstepsFromTheStepAndTheTurnRate) {
  struct Case {
    double dt_s, rate_deg_s;
    PropagatorLevel level;
    int substeps;
  };
  const Case cases[] = {
      {0.01, 0, PropagatorLevel::Rk2, 1},    {0.01, 19.9, PropagatorLevel::Rk2, 1},
      {0.01, 25, PropagatorLevel::Rk2, 2},   {0.01, 99, PropagatorLevel::Rk2, 5},
      {0.01, 101, PropagatorLevel::Rk4, 1},  {0.01, 450, PropagatorLevel::Rk6, 1},
      {0.01, 1500, PropagatorLevel::Rk8, 1}, {0.3, 0, PropagatorLevel::Rk2, 3},
      {2, 0, PropagatorLevel::Rk4, 1},       {50, 0, PropagatorLevel::Rk6, 3},
      {1000, 0, PropagatorLevel::Rk8, 5},    {5000, 0, PropagatorLevel::Rk8, 10},
  };
  for (const Case& c : cases) {
    const auto plan = flightStepPlan(c.dt_s, c.rate_deg_s * radPerDeg);
    EXPECT_EQ(plan.level, c.level) << c.dt_s << " s at " << c.rate_deg_s << " deg/s";
    EXPECT_EQ(plan.substeps, c.substeps) << c.dt_s << " s at " << c.rate_deg_s << " deg/s";
  }
}

// A body on a spring with damping, x'' = -k x - c x', and the same on its angular velocity:
// smooth, so each level's error falls as h^order.
Acceleration springAt(const BodyState& s, double) {
  constexpr double k = 4, c = 0.3;
  Acceleration a;
  a.linear_planet = -k * s.pos_planet - c * s.vel_planet;
  a.angular_vessel = -c * s.angvel_vessel + Vector3d(0, 0, 0.1) * s.pos_planet.x();
  return a;
}

BodyState flown(PropagatorLevel level, int steps, double span_s) {
  BodyState s;
  s.pos_planet = {1, 0, 0.5};
  s.vel_planet = {0, 1, 0};
  s.angvel_vessel = {0.2, 0, 0};
  Acceleration acc = springAt(s, 0);
  const double h = span_s / steps;
  for (int i = 0; i < steps; ++i) s = sim::flight::propagate(level, s, acc, h, springAt, acc);
  return s;
}

TEST(Propagator, EachLevelConvergesAtItsOrder) {
  struct Case {
    PropagatorLevel level;
    int order, steps;
  };
  const double span_s = 3;
  for (const Case c : {Case{PropagatorLevel::Rk2, 2, 40}, Case{PropagatorLevel::Rk4, 4, 20},
                       Case{PropagatorLevel::Rk6, 6, 10}, Case{PropagatorLevel::Rk8, 8, 6}}) {
    const BodyState reference = flown(c.level, 50 * c.steps, span_s);
    const double coarse =
        (flown(c.level, c.steps, span_s).pos_planet - reference.pos_planet).norm();
    const double fine =
        (flown(c.level, 2 * c.steps, span_s).pos_planet - reference.pos_planet).norm();
    const double angularCoarse =
        (flown(c.level, c.steps, span_s).angvel_vessel - reference.angvel_vessel).norm();
    const double angularFine =
        (flown(c.level, 2 * c.steps, span_s).angvel_vessel - reference.angvel_vessel).norm();
    // Halving the step divides the error by 2^order, within a factor 1.5 either way.
    const double expected = std::pow(2.0, c.order);
    EXPECT_GT(coarse / fine, expected / 1.5) << "order " << c.order;
    EXPECT_LT(coarse / fine, expected * 1.5) << "order " << c.order;
    EXPECT_GT(angularCoarse / angularFine, expected / 1.5) << "order " << c.order;
  }
}

// Turning at a steady rate, each level turns the attitude by the rate times the step, to the
// second order of the first-order increments.
TEST(Propagator, AttitudeTurnsByTheIncrementsAngle) {
  const auto still = [](const BodyState&, double) { return Acceleration{}; };
  for (const PropagatorLevel level :
       {PropagatorLevel::Rk2, PropagatorLevel::Rk4, PropagatorLevel::Rk6, PropagatorLevel::Rk8}) {
    BodyState s;
    s.angvel_vessel = {0, 0, 0.5};
    Acceleration acc;
    s = sim::flight::propagate(level, s, acc, 0.1, still, acc);
    const double turned = 2 * std::acos(std::min(1.0, std::abs(s.att.w())));
    EXPECT_NEAR(turned, 0.05, 1e-4);
    EXPECT_NEAR(s.att.norm(), 1, 1e-15);
    // A point r moves with r x omega: a positive rate about +z takes +x toward -y.
    EXPECT_LT((s.att * Vector3d::UnitX()).y(), 0) << static_cast<int>(level);
  }
}

// The first stage takes the accelerations handed in, not those of the start state: the
// midpoint rule then moves the start's velocity by half a step of them.
TEST(Propagator, FirstStageReusesTheAccelerationsHandedIn) {
  const auto constant = [](const BodyState&, double) {
    Acceleration a;
    a.linear_planet = {0, -10, 0};
    return a;
  };
  BodyState s;
  Acceleration previous;
  previous.linear_planet = {2, 0, 0};
  Acceleration atEnd;
  const double h = 0.5;
  const BodyState end =
      sim::flight::propagate(PropagatorLevel::Rk2, s, previous, h, constant, atEnd);
  // The midpoint's velocity is (h / 2 * 2, 0, 0), so x = h * h.
  EXPECT_NEAR(end.pos_planet.x(), h * h, 1e-15);
  EXPECT_NEAR(end.vel_planet.y(), -10 * h, 1e-15);
  EXPECT_EQ(atEnd.linear_planet, Vector3d(0, -10, 0));
}

}  // namespace
