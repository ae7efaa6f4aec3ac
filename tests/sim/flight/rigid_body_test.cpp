#include "sim/flight/rigid_body.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "sim/flight/aerodynamics.h"
#include "sim/flight/planet.h"
#include "sim/flight/rigid_attachment.h"
#include "tests/support/vector_match.h"

namespace {

using namespace sim::flight;
using Eigen::Quaterniond;
using Eigen::Vector3d;

using RateFunction = std::function<Acceleration(const BodyState&, double)>;

// One midpoint step of the propagator, from the accelerations at the start.
BodyState midpointStep(const BodyState& state, double dt_s, const RateFunction& rate) {
  Acceleration acc = rate(state, 0);
  return propagate(PropagatorLevel::Rk2, state, acc, dt_s, rate, acc);
}

BodyState fly(BodyState state, double duration_s, double dt_s, const RateFunction& rate) {
  const int steps = static_cast<int>(std::lround(duration_s / dt_s));
  Acceleration acc = rate(state, 0);
  for (int i = 0; i < steps; ++i)
    state = propagate(PropagatorLevel::Rk2, state, acc, dt_s, rate, acc);
  return state;
}

RateFunction torqueFree(const Vector3d& pmi, const Vector3d& force_planet = Vector3d::Zero()) {
  return [=](const BodyState& s, double) {
    return rigidBodyAcceleration(s, MassProperties{1, pmi}, force_planet, Vector3d::Zero());
  };
}

// An analytic case: a start, the rates, and the distance of a state from the exact one at
// the end.
struct ExactCase {
  const char* name;
  BodyState start;
  RateFunction rate;
  double duration_s;
  double coarseStep_s;
  std::function<double(const BodyState&)> error;
};

ExactCase circularOrbit() {
  const double r = earthRadius_m + 400e3;
  const double n = std::sqrt(earthGM_m3_s2 / (r * r * r));  // rad/s
  ExactCase c{"circular orbit", {}, nullptr, 1000, 20, nullptr};
  c.start.pos_planet = {r, 0, 0};
  c.start.vel_planet = {0, n * r, 0};
  c.rate = [](const BodyState& s, double) {
    return rigidBodyAcceleration(s, MassProperties{}, gravityAcceleration(s.pos_planet),
                                 Vector3d::Zero());
  };
  c.error = [=](const BodyState& s) {
    const double angle = n * 1000;
    return (s.pos_planet - Vector3d(r * std::cos(angle), r * std::sin(angle), 0)).norm();
  };
  return c;
}

// An axisymmetric body spinning about its axis of symmetry with a wobble: by Euler's
// equations, (wx, wy) turns at (Iz - Ix) / Ix * wz, here 1 rad/s, and wz stays.
ExactCase freePrecession() {
  ExactCase c{"torque-free precession", {}, torqueFree({1, 1, 0.5}), 10, 0.1, nullptr};
  c.start.angvel_vessel = {0.3, 0, 2};
  c.error = [](const BodyState& s) {
    return (s.angvel_vessel - Vector3d(0.3 * std::cos(10.0), 0.3 * std::sin(10.0), 2)).norm();
  };
  return c;
}

// A spherical body turning at a constant rate.
ExactCase steadySpin() {
  const Vector3d w(0.3, -0.2, 0.5);
  const Quaterniond start(Eigen::AngleAxisd(0.7, Vector3d(1, 2, 3).normalized()));
  ExactCase c{"steady spin", {}, torqueFree({2, 2, 2}), 10, 0.1, nullptr};
  c.start.att = start;
  c.start.angvel_vessel = w;
  c.error = [=](const BodyState& s) {
    // Turning by +w in the left-handed frame is turning by -w in right-handed terms.
    const Quaterniond exact =
        start * Quaterniond(Eigen::AngleAxisd(w.norm() * 10, -w.normalized()));
    return s.att.angularDistance(exact);
  };
  return c;
}

TEST(Integrator, IsSecondOrderWhenTheStepIsHalved) {
  constexpr double leastOrder = 1.9;
  for (const ExactCase& c : {circularOrbit(), freePrecession(), steadySpin()}) {
    SCOPED_TRACE(c.name);
    std::vector<double> errors;
    for (double dt : {c.coarseStep_s, c.coarseStep_s / 2, c.coarseStep_s / 4})
      errors.push_back(c.error(fly(c.start, c.duration_s, dt, c.rate)));
    EXPECT_GT(test::observedOrder(errors[0], errors[1]), leastOrder)
        << errors[0] << " then " << errors[1];
    EXPECT_GT(test::observedOrder(errors[1], errors[2]), leastOrder)
        << errors[1] << " then " << errors[2];
  }
}

TEST(Integrator, SameInputsGiveBitIdenticalStates) {
  const ExactCase c = circularOrbit();
  const BodyState a = fly(c.start, 100, 0.01, c.rate);
  const BodyState b = fly(c.start, 100, 0.01, c.rate);
  EXPECT_EQ(a.pos_planet, b.pos_planet);
  EXPECT_EQ(a.vel_planet, b.vel_planet);
}

TEST(RigidBody, FreeTumbleKeepsItsAngularMomentumInThePlanetFrame) {
  // Conserved only if Euler's equations and the attitude turn the same way.
  const Vector3d pmi(1, 2, 3);
  BodyState start;
  start.att = Quaterniond(Eigen::AngleAxisd(0.4, Vector3d(0, 1, 1).normalized()));
  start.angvel_vessel = {0.4, 0.1, -0.3};
  const auto momentum = [&](const BodyState& s) {
    return Vector3d(s.att * pmi.cwiseProduct(s.angvel_vessel));
  };
  const BodyState end = fly(start, 20, 0.01, torqueFree(pmi));
  constexpr double secondOrderDrift = 1e-5;  // of |L|, over 20 s at 0.01 s
  EXPECT_TRUE(
      test::near(momentum(end), momentum(start), secondOrderDrift * momentum(start).norm()));
}

TEST(RigidBody, AttitudeTurnsPointsWithTheVelocityOfPointVelocity) {
  BodyState body;
  body.att = Quaterniond(Eigen::AngleAxisd(1.1, Vector3d(-1, 2, 0.5).normalized()));
  body.angvel_vessel = {0.7, -0.4, 0.9};
  const Vector3d r(0.3, -1, 2);
  constexpr double h = 1e-4;
  const auto rate = torqueFree({1, 1, 1});
  const Vector3d ahead = midpointStep(body, h, rate).att * r;
  const Vector3d behind = midpointStep(body, -h, rate).att * r;
  constexpr double centralDifference = 1e-7;  // O(h^2) with rates of order 1
  EXPECT_TRUE(test::near((ahead - behind) / (2 * h), pointVelocity(body, r), centralDifference));

  // The left-handed sense: turning about +x lifts the nose (+z) towards +y.
  BodyState pitching;
  pitching.angvel_vessel = {1, 0, 0};
  EXPECT_TRUE(test::near(pointVelocity(pitching, {0, 0, 1}), {0, 1, 0}, 1e-15));
}

TEST(RigidBody, FallsToTerminalVelocityInAirOfConstantDensity) {
  // A plain body falling tail first under uniform gravity: drag 0.5 rho v^2 (the forward CW 0.1
  // on 20 m^2, halved, whichever way it falls), so v(t) = vt tanh(g t / vt) with
  // vt = sqrt(m g / (0.5 rho)).
  constexpr double g = 9.81, density = 1.225, mass_kg = 1000;
  const double vt = std::sqrt(mass_kg * g / (0.5 * density));
  const BodyDragParams body;
  const RateFunction rate = [&](const BodyState& s, double) {
    const AtmosphereSample air{288.15, 101325, density};
    const Vector3d drag = bodyDrag(body, airflowOf(s.att.conjugate() * s.vel_planet, air));
    const Vector3d force = s.att * drag + Vector3d(0, 0, -mass_kg * g);
    return rigidBodyAcceleration(s, MassProperties{mass_kg, {20, 20, 10}}, force, Vector3d::Zero());
  };
  constexpr double secondOrderError = 1e-6;  // (dt / (vt / g))^2 is 2e-6
  BodyState s = fly(BodyState{}, 5, 0.01, rate);
  EXPECT_TRUE(
      test::relativelyNear(-s.vel_planet.z(), vt * std::tanh(g * 5 / vt), secondOrderError));
  s = fly(s, 195, 0.01, rate);
  EXPECT_TRUE(test::relativelyNear(-s.vel_planet.z(), vt, secondOrderError));
  EXPECT_EQ(s.vel_planet.x(), 0);
  EXPECT_EQ(s.vel_planet.y(), 0);
}

}  // namespace
