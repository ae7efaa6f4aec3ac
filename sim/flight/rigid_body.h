// The motion of one rigid body: translation in the planet frame, rotation by Euler's equations
// in the left-handed vessel frame. The integrator is in propagator.h.
#pragma once

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "sim/flight/body_state.h"
#include "sim/flight/propagator.h"
#include "sim/flight/rotation.h"

namespace sim::flight {

struct MassProperties {
  double mass_kg = 1;
  Eigen::Vector3d pmi_m2 = Eigen::Vector3d::Ones();  // principal moments of inertia / mass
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

// The accelerations of a body under a force (planet frame, through the centre of gravity) and a
// torque (vessel frame).
inline Acceleration rigidBodyAcceleration(const BodyState& state, const MassProperties& mass,
                                          const Eigen::Vector3d& force_planet,
                                          const Eigen::Vector3d& torque_vessel) {
  const double perMass = 1 / mass.mass_kg;
  Acceleration acc;
  acc.linear_planet = scaled(force_planet, perMass);
  acc.angular_vessel =
      angularAcceleration(mass.pmi_m2, state.angvel_vessel, scaled(torque_vessel, perMass));
  return acc;
}

}  // namespace sim::flight
