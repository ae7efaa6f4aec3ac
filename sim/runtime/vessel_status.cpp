#include "sim/runtime/vessel_status.h"

#include <algorithm>
#include <numbers>
#include <unordered_set>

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
                       std::vector<std::string>& warnings) {
  flight::BodyState& body = vessel.body;
  if (status.status) vessel.status = *status.status;
  if (status.pos_planet) body.pos_planet = *status.pos_planet;
  if (status.vel_planet) body.vel_planet = *status.vel_planet;
  if (status.arot_deg) body.att = attitudeFromEuler(*status.arot_deg);
  if (status.vrot_deg_s) body.angvel_vessel = *status.vrot_deg_s * radPerDeg;
  applyTankLevels(vessel, status, noteStartOnGround(vessel), warnings);
  applyThrusterLevels(vessel, status);
}

}  // namespace sim
