// The propagator of the flight model: explicit Runge-Kutta sub-steps of second, fourth, sixth
// and eighth order over a body's position, velocity, attitude and angular velocity, and the
// choice of order and sub-step count from a frame's length and the body's turn rate.
//
// A sub-step's first stage reuses the accelerations found at the end of the sub-step before
// (they are handed in), and each sub-step ends with an evaluation at its end state, handed back
// for the next one. The attitude moves by first-order quaternion increments of rotation
// vectors: for the second and fourth order each stage takes one increment from the start, by the
// previous stage's angular velocity; for the higher orders each stage applies the increments of
// the stages before it one after another, as does the step.
#pragma once

#include <Eigen/Core>
#include <Eigen/Geometry>
#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "sim/flight/body_state.h"
#include "sim/flight/rotation.h"

namespace sim::flight {

struct Acceleration {
  Eigen::Vector3d linear_planet = Eigen::Vector3d::Zero();   // m/s^2
  Eigen::Vector3d angular_vessel = Eigen::Vector3d::Zero();  // rad/s^2
};

enum class PropagatorLevel { Rk2, Rk4, Rk6, Rk8 };

struct StepPlan {
  PropagatorLevel level = PropagatorLevel::Rk2;
  int substeps = 1;
};

inline constexpr int maxSubsteps = 10;

// The level and sub-step count for a free-flight frame of dt_s at the turn rate |omega|: the
// first level whose time limit exceeds dt, raised until omega dt is below its angle limit, then
// as many equal sub-steps (at most 10) as the level's time and angle targets ask for.
StepPlan flightStepPlan(double dt_s, double angularSpeed_rad_s);

// A frame in ground contact: the highest level in the most sub-steps.
inline constexpr StepPlan contactStepPlan{PropagatorLevel::Rk8, maxSubsteps};

// One first-order increment of the attitude by a rotation vector (vessel frame), without
// bringing it back to unit length.
inline Eigen::Quaterniond incremented(const Eigen::Quaterniond& att, const Eigen::Vector3d& theta) {
  const double s = att.w();
  const Eigen::Vector3d u(att.x(), att.y(), att.z());
  const Eigen::Vector3d du = scaled(sumOf(scaled(theta, s), crossProduct(u, theta)), -0.5);
  return Eigen::Quaterniond(s + 0.5 * dotOf(u, theta), u.x() + du.x(), u.y() + du.y(),
                            u.z() + du.z());
}

namespace propagator_detail {

struct Tableau {
  int stages;
  const double* nodes;    // c_i
  const double* matrix;   // a_ij, row i holding i entries, rows one after another
  const double* weights;  // b_i
  bool chainedAttitude;   // the higher orders' way of moving the attitude
};

Tableau tableauOf(PropagatorLevel level);

inline constexpr int mostStages = 13;

}  // namespace propagator_detail

// One sub-step of h_s from `start`, whose accelerations are `atStart`. accel(state, tau_s)
// gives the accelerations of a stage tau_s into the sub-step. The accelerations at the end
// state are written to atEnd.
template <class AccelerationFunction>
BodyState propagate(PropagatorLevel level, const BodyState& start, const Acceleration& atStart,
                    double h_s, AccelerationFunction&& accel, Acceleration& atEnd) {
  using propagator_detail::mostStages;
  const propagator_detail::Tableau t = propagator_detail::tableauOf(level);
  std::array<Eigen::Vector3d, mostStages> vel, angvel;
  std::array<Acceleration, mostStages> acc;
  vel[0] = start.vel_planet;
  angvel[0] = start.angvel_vessel;
  acc[0] = atStart;
  const double* row = t.matrix;
  for (int i = 1; i < t.stages; ++i, row += i - 1) {
    BodyState stage;
    stage.pos_planet = start.pos_planet;
    stage.vel_planet = start.vel_planet;
    stage.angvel_vessel = start.angvel_vessel;
    stage.att = start.att;
    for (int j = 0; j < i; ++j) {
      const double a = row[j] * h_s;
      if (row[j] == 0) continue;
      stage.pos_planet = plusScaled(stage.pos_planet, a, vel[j]);
      stage.vel_planet = plusScaled(stage.vel_planet, a, acc[j].linear_planet);
      stage.angvel_vessel = plusScaled(stage.angvel_vessel, a, acc[j].angular_vessel);
      if (t.chainedAttitude) stage.att = incremented(stage.att, scaled(angvel[j], a));
    }
    if (!t.chainedAttitude)
      stage.att = incremented(start.att, scaled(angvel[i - 1], t.nodes[i] * h_s));
    vel[i] = stage.vel_planet;
    angvel[i] = stage.angvel_vessel;
    acc[i] = accel(stage, t.nodes[i] * h_s);
  }
  BodyState end = start;
  Eigen::Vector3d meanAngvel = Eigen::Vector3d::Zero();
  for (int i = 0; i < t.stages; ++i) {
    const double b = t.weights[i] * h_s;
    if (t.weights[i] == 0) continue;
    end.pos_planet = plusScaled(end.pos_planet, b, vel[i]);
    end.vel_planet = plusScaled(end.vel_planet, b, acc[i].linear_planet);
    end.angvel_vessel = plusScaled(end.angvel_vessel, b, acc[i].angular_vessel);
    if (t.chainedAttitude)
      end.att = incremented(end.att, scaled(angvel[i], b));
    else
      meanAngvel = plusScaled(meanAngvel, b, angvel[i]);
  }
  if (!t.chainedAttitude) end.att = incremented(start.att, meanAngvel);
  end.att.normalize();
  atEnd = accel(end, h_s);
  return end;
}

}  // namespace sim::flight
