#include "sim/runtime/vessel_status.h"

#include <algorithm>
#include <array>
#include <numbers>
#include <unordered_set>

#include "sim/flight/planet.h"
#include "sim/flight/surface_pose.h"
#include "sim/runtime/host_error.h"
#include "sim/runtime/host_state_lines.h"
#include "sim/runtime/scenario_block.h"
#include "sim/runtime/world_step.h"

namespace sim {
namespace {

constexpr double radPerDeg = std::numbers::pi / 180;

// The records alive on this thread: a status pointer is read into only when it is one.
std::unordered_set<const void*>& liveRecords() {
  thread_local std::unordered_set<const void*> records;
  return records;
}

double fraction(double level) {
  return std::clamp(level, 0.0, 1.0);
}

// A tank left out of the block starts empty. A vessel that starts on the ground was saved
// there with what its tanks held, and an empty tank is never listed: no warning for it.
void applyTankLevels(Vessel& vessel, const VesselStatus& status, bool onGround,
                     std::vector<std::string>& warnings) {
  for (std::size_t i = 0; i < vessel.tanks.size(); ++i) {
    Propellant& tank = *vessel.tanks[i];
    auto listed = status.propellantLevels.find(static_cast<int>(i));
    if (listed != status.propellantLevels.end()) {
      tank.mass_kg = fraction(listed->second) * tank.maxMass_kg;
      continue;
    }
    tank.mass_kg = 0;
    if (onGround) continue;
    warnings.push_back("vessel " + quotedToken(vessel.name) + ": tank " + std::to_string(i) +
                       " is not listed in PRPLEVEL and starts empty");
  }
}

void applyThrusterLevels(Vessel& vessel, const VesselStatus& status) {
  for (std::size_t i = 0; i < vessel.thrusters.size(); ++i) {
    auto listed = status.thrusterLevels.find(static_cast<int>(i));
    vessel.thrusters[i]->level =
        listed != status.thrusterLevels.end() ? fraction(listed->second) : 0.0;
  }
}

// Default touchdown points of a vessel whose module set none.
const std::array<Eigen::Vector3d, 3> defaultTouchdownPoints{
    Eigen::Vector3d(0, -2, 10), Eigen::Vector3d(-3, -2, -5), Eigen::Vector3d(3, -2, -5)};

std::array<Eigen::Vector3d, 3> touchdownPointsOf(const Vessel& vessel) {
  if (!vessel.touchdown) return defaultTouchdownPoints;
  std::array<Eigen::Vector3d, 3> points;
  for (std::size_t i = 0; i < 3; ++i) {
    const VECTOR3& p = vessel.touchdown->points[i];
    points[i] = {p.x, p.y, p.z};
  }
  return points;
}

// How far each point is pressed in under the vessel's weight.
double equilibriumSag_m(const Vessel& vessel) {
  const double stiffness = vessel.touchdown ? vessel.touchdown->stiffness_N_per_m : 0;
  if (!(stiffness > 0)) return 0;
  const double g = flight::earthGM_m3_s2 / (flight::earthRadius_m * flight::earthRadius_m);
  return vessel.totalMass_kg() * g / (3 * stiffness);
}

// A Landed block with its surface lines: set down at POS, at ALT with the AROT attitude against
// the planet-fixed frame, or, without AROT, stood upright on its points toward HEADING. Without
// POS the block's inertial lines say where it is.
void placeLanded(Vessel& vessel, const VesselStatus& status, const flight::EarthFrame& earth) {
  if (!status.lngLat_deg) {
    freezeLanded(vessel, earth);
    return;
  }
  const double lng_rad = status.lngLat_deg->x() * radPerDeg;
  const double lat_rad = status.lngLat_deg->y() * radPerDeg;
  const Eigen::Vector3d unit_fixed = flight::fixedPositionOf({lng_rad, lat_rad, 1});
  Vessel::LandedPose& landed = vessel.landed;
  if (status.arot_deg) {
    landed.att_fixed = attitudeFromEuler(*status.arot_deg);
    landed.alt_m = status.alt_m.value_or(0);
  } else {
    const auto points = touchdownPointsOf(vessel);
    landed.att_fixed = flight::uprightAttitude(points, unit_fixed, status.heading_deg.value_or(0));
    landed.alt_m = flight::uprightHeight_m(points, equilibriumSag_m(vessel));
  }
  landed.pos_fixed = unit_fixed * (flight::earthRadius_m + landed.alt_m);
  vessel.status = FlightStatus::Landed;
  vessel.body = landedState(vessel, earth);
  vessel.altitude_m = landed.alt_m;
  vessel.mach = 0;
  vessel.lastAccelerationValid = false;
}

}  // namespace

VesselStatus::VesselStatus(const ScenarioBlockReader* source) : source_(source) {
  liveRecords().insert(this);
}

VesselStatus::~VesselStatus() {
  liveRecords().erase(this);
}

VesselStatus* VesselStatus::fromOpaque(void* status) {
  return liveRecords().contains(status) ? static_cast<VesselStatus*>(status) : nullptr;
}

int VesselStatus::currentLine() const {
  return source_ != nullptr ? source_->lineNumber() : 0;
}

void applyVesselStatus(Vessel& vessel, const VesselStatus& status,
                       std::vector<std::string>& warnings, const flight::EarthFrame& earth) {
  flight::BodyState& body = vessel.body;
  if (status.status) vessel.status = *status.status;
  if (status.pos_planet) body.pos_planet = *status.pos_planet;
  if (status.vel_planet) body.vel_planet = *status.vel_planet;
  if (status.arot_deg) body.att = attitudeFromEuler(*status.arot_deg);
  if (status.vrot_deg_s) body.angvel_vessel = *status.vrot_deg_s * radPerDeg;
  if (vessel.status == FlightStatus::Landed) placeLanded(vessel, status, earth);
  applyTankLevels(vessel, status, noteStartOnGround(vessel), warnings);
  applyThrusterLevels(vessel, status);
}

}  // namespace sim
