/*
 * Shifts a loaded scenario's starting state by one run's inputs. The carrier at the top of the
 * first vessel's chain is the only body dispersed directly; its riders are then placed from it and
 * the readouts refreshed, in that order, so that both reflect the moved state.
 */
#include "sim/sweep/dispersed_start.h"

#include <Eigen/Geometry>
#include <numbers>

#include "sim/flight/local_horizon.h"
#include "sim/runtime/attachments.h"
#include "sim/runtime/world_step.h"

namespace sim::cli {
namespace {

constexpr double radiansPerDegree = std::numbers::pi / 180;

// The horizon is taken once, before the altitude shift, and serves every later step. Spin is added
// in vessel axes, so the tilt before it does not alter the increments.
void disperseBody(flight::BodyState& body, const RunInputs& in, const flight::EarthFrame& earth) {
  const flight::LocalHorizon horizon = flight::localHorizonAt(body.pos_planet, earth);
  if (in.altitude_m != 0) body.pos_planet += horizon.up_planet * in.altitude_m;
  if (in.speed_m_s != 0) {  // along the velocity over the turning ground
    // Uses the raised position, so the ground velocity subtracted belongs to the new altitude. At
    // 100 m/s over the ground, an input of 5 gives 105 in the same direction.
    const Eigen::Vector3d over =
        body.vel_planet - flight::surfaceVelocity_planet(earth, body.pos_planet);
    const double speed = over.norm();
    const Eigen::Vector3d along =
        speed > 0 ? Eigen::Vector3d(over / speed) : Eigen::Vector3d(-horizon.up_planet);
    body.vel_planet += along * in.speed_m_s;
  }
  if (in.tilt_deg != 0) {
    const double axis_rad = in.tiltAxis_deg * radiansPerDegree;
    const Eigen::Vector3d axis = horizon.horizontal(std::cos(axis_rad), std::sin(axis_rad));
    // Multiplying on the left turns the vessel about an axis given in the planet frame;
    // normalizing keeps the quaternion at unit length.
    body.att = (Eigen::AngleAxisd(in.tilt_deg * radiansPerDegree, axis) * body.att).normalized();
  }
  for (int i = 0; i < 3; ++i) body.angvel_vessel[i] += in.rate_deg_s[i] * radiansPerDegree;
}

}  // namespace

Vessel* dispersedVessel(const Simulation& simulation) {
  if (simulation.vessels().empty()) return nullptr;
  // Loading refuses a chain of carriers that closes on itself.
  Vessel* carrier = simulation.vessels().front().get();
  while (const Attachment* link = carrier->parentLink()) carrier = link->mate->owner;
  return carrier;
}

void applyRunInputs(Simulation& simulation, const RunInputs& inputs) {
  // Set before the null check, so a simulation without vessels still gets its wind.
  simulation.wind = {inputs.windEast_m_s, inputs.windNorth_m_s};
  Vessel* capsule = dispersedVessel(simulation);
  if (capsule == nullptr) return;
  disperseBody(capsule->body, inputs, flight::earthFrameAt(simulation.mjd));
  for (const auto& vessel : simulation.vessels()) placeRiderWithCarriers(*vessel);
  refreshFlightReadouts(simulation);
}

}  // namespace sim::cli
