/*
 * Turns the force and torque on a body into the time derivative of its whole state, and steps a
 * state along such a derivative. rigidBodyRate gathers the four parts, taking the rotational ones
 * from attitudeRate and angularAcceleration, and advanced adds dt_s times each part to the state.
 */
#include "sim/flight/rigid_body.h"

namespace sim::flight {

Eigen::Vector3d angularAcceleration(const Eigen::Vector3d& pmi_m2,
                                    const Eigen::Vector3d& angvel_vessel,
                                    const Eigen::Vector3d& torquePerMass) {
  const Eigen::Vector3d& I = pmi_m2;
  const Eigen::Vector3d& w = angvel_vessel;
  // Each moment is a divisor, so none may be zero; where two are equal, the coupling term about
  // the third axis drops out.
  return {(torquePerMass.x() - (I.y() - I.z()) * w.y() * w.z()) / I.x(),
          (torquePerMass.y() - (I.z() - I.x()) * w.z() * w.x()) / I.y(),
          (torquePerMass.z() - (I.x() - I.y()) * w.x() * w.y()) / I.z()};
}

Eigen::Vector4d attitudeRate(const Eigen::Quaterniond& att, const Eigen::Vector3d& angvel_vessel) {
  // The same turn in right-handed terms has the angular velocity -omega, so
  // q' = q (0, -omega) / 2.
  const Eigen::Quaterniond spin(0, -angvel_vessel.x(), -angvel_vessel.y(), -angvel_vessel.z());
  // coeffs() runs x, y, z, w, the order in which advanced adds it to the attitude.
  return 0.5 * (att * spin).coeffs();
}

StateRate rigidBodyRate(const BodyState& state, const MassProperties& mass,
                        const Eigen::Vector3d& force_planet, const Eigen::Vector3d& torque_vessel) {
  StateRate rate;
  rate.vel_planet = state.vel_planet;
  rate.accel_planet = force_planet / mass.mass_kg;
  rate.attRate = attitudeRate(state.att, state.angvel_vessel);
  // The moments are per unit mass, so the torque must be too.
  rate.angaccel_vessel =
      angularAcceleration(mass.pmi_m2, state.angvel_vessel, torque_vessel / mass.mass_kg);
  return rate;
}

BodyState advanced(const BodyState& state, const StateRate& rate, double dt_s) {
  BodyState next;
  next.pos_planet = state.pos_planet + dt_s * rate.vel_planet;
  next.vel_planet = state.vel_planet + dt_s * rate.accel_planet;
  next.att.coeffs() = state.att.coeffs() + dt_s * rate.attRate;
  // The step leaves the unit sphere: at 1 rad/s and 0.02 s the length becomes about 1.00005, and
  // it would keep growing.
  next.att.normalize();
  next.angvel_vessel = state.angvel_vessel + dt_s * rate.angaccel_vessel;
  return next;
}

}  // namespace sim::flight
