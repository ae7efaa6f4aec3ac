// The motion of one rigid body: translation in the planet frame, rotation by Euler's
// equations in the left-handed vessel frame, and one fixed step of the integrator.
#pragma once

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "sim/flight/body_state.h"
#include "sim/flight/rotation.h"

namespace sim::flight {

struct MassProperties {
  double mass_kg = 1;
  Eigen::Vector3d pmi_m2 = Eigen::Vector3d::Ones();  // principal moments of inertia / mass
};

// The time derivative of a BodyState.
struct StateRate {
  Eigen::Vector3d vel_planet = Eigen::Vector3d::Zero();       // of the position, m/s
  Eigen::Vector3d accel_planet = Eigen::Vector3d::Zero();     // of the velocity, m/s^2
  Eigen::Vector4d attRate = Eigen::Vector4d::Zero();          // of the attitude's coefficients
  Eigen::Vector3d angaccel_vessel = Eigen::Vector3d::Zero();  // rad/s^2
};

// Euler's equations with the torque per unit mass, in the left-handed vessel frame:
// wx' = (tx/m - (Iy - Iz) wy wz) / Ix, and so on cyclically.
inline Eigen::Vector3d angularAcceleration(const Eigen::Vector3d& pmi_m2,
                                           const Eigen::Vector3d& angvel_vessel,
                                           const Eigen::Vector3d& torquePerMass) {
  const Eigen::Vector3d& I = pmi_m2;
  const Eigen::Vector3d& w = angvel_vessel;
  return {(torquePerMass.x() - (I.y() - I.z()) * w.y() * w.z()) / I.x(),
          (torquePerMass.y() - (I.z() - I.x()) * w.z() * w.x()) / I.y(),
          (torquePerMass.z() - (I.x() - I.y()) * w.x() * w.y()) / I.z()};
}

// The rate of the attitude quaternion (coefficients x, y, z, w) while the body turns at
// angvel_vessel. In the left-handed frame a point at r moves with r x omega.
inline Eigen::Vector4d attitudeRate(const Eigen::Quaterniond& att,
                                    const Eigen::Vector3d& angvel_vessel) {
  // The same turn in right-handed terms has the angular velocity -omega, so
  // q' = q (0, -omega) / 2. The product is written out in the pairing of Eigen's SSE2
  // quaternion product, to its last bit.
  const double ax = att.x(), ay = att.y(), az = att.z(), aw = att.w();
  const double bx = -angvel_vessel.x(), by = -angvel_vessel.y(), bz = -angvel_vessel.z();
  const double bw = 0;
  return {0.5 * ((aw * bx + ay * bz) - (az * by - ax * bw)),
          0.5 * ((aw * by + ay * bw) + (az * bx - ax * bz)),
          0.5 * ((aw * bz - ay * bx) + (az * bw + ax * by)),
          0.5 * ((aw * bw - ay * by) - (az * bz + ax * bx))};
}

// The derivative of a body's state under a force (planet frame, through the centre of
// gravity) and a torque (vessel frame).
inline StateRate rigidBodyRate(const BodyState& state, const MassProperties& mass,
                               const Eigen::Vector3d& force_planet,
                               const Eigen::Vector3d& torque_vessel) {
  const double perMass = 1 / mass.mass_kg;
  StateRate rate;
  rate.vel_planet = state.vel_planet;
  rate.accel_planet = scaled(force_planet, perMass);
  rate.attRate = attitudeRate(state.att, state.angvel_vessel);
  rate.angaccel_vessel =
      angularAcceleration(mass.pmi_m2, state.angvel_vessel, scaled(torque_vessel, perMass));
  return rate;
}

// state + dt * rate, with the attitude brought back to unit length.
inline BodyState advanced(const BodyState& state, const StateRate& rate, double dt_s) {
  BodyState next;
  next.pos_planet = plusScaled(state.pos_planet, dt_s, rate.vel_planet);
  next.vel_planet = plusScaled(state.vel_planet, dt_s, rate.accel_planet);
  const Eigen::Vector4d& q = state.att.coeffs();
  const Eigen::Vector4d& dq = rate.attRate;
  const double x = q[0] + dt_s * dq[0], y = q[1] + dt_s * dq[1];
  const double z = q[2] + dt_s * dq[2], w = q[3] + dt_s * dq[3];
  // Back to unit length by one Newton step for 1 / |q|: a step moves |q| by far less than
  // the 1e-8 at which the step's own error would reach the last digit. |q|^2 is summed in
  // the pairs of Eigen's squaredNorm() of four coefficients.
  const double scale = 0.5 * (3 - ((x * x + z * z) + (y * y + w * w)));
  next.att.coeffs() = Eigen::Vector4d(x * scale, y * scale, z * scale, w * scale);
  next.angvel_vessel = plusScaled(state.angvel_vessel, dt_s, rate.angaccel_vessel);
  return next;
}

// One fixed step of Heun's method (the explicit trapezoid rule), second order:
//   k1 = f(y0, 0), y* = y0 + dt k1, k2 = f(y*, dt), y1 = y0 + dt (k1 + k2) / 2.
// rate(state, tau_s) gives the derivative of `state` tau_s seconds into the step.
template <class RateFunction>
BodyState heunStep(const BodyState& start, double dt_s, RateFunction&& rate) {
  const StateRate k1 = rate(start, 0.0);
  const StateRate k2 = rate(advanced(start, k1, dt_s), dt_s);
  StateRate mean;
  mean.vel_planet = scaled(sumOf(k1.vel_planet, k2.vel_planet), 0.5);
  mean.accel_planet = scaled(sumOf(k1.accel_planet, k2.accel_planet), 0.5);
  for (int i = 0; i < 4; ++i) mean.attRate[i] = 0.5 * (k1.attRate[i] + k2.attRate[i]);
  mean.angaccel_vessel = scaled(sumOf(k1.angaccel_vessel, k2.angaccel_vessel), 0.5);
  return advanced(start, mean, dt_s);
}

}  // namespace sim::flight
