/*
 * Collects what the replay shows while the simulation runs. The constructor takes the first
 * observation, afterStep follows each step, and finish closes the record with the last state.
 * observe notes changes of meshes and engine levels on every call, but samples motion only at the
 * spacing, on steps with new events, and when a vessel first appears or lands. Shapes are shared
 * by all vessels in one list, and slots refer to them by index, so entries are added and not
 * removed.
 */
#include "sim/replay/replay_recorder.h"

#include <cmath>
#include <cstring>

#include "sim/flight/airflow.h"
#include "sim/flight/atmosphere.h"
#include "sim/flight/planet.h"
#include "sim/runtime/world_step.h"

namespace sim::cli {
namespace {

// Two samples closer than the spacing by no more than this are still far enough apart: the
// clock is a sum of steps and drifts by a few ulps.
constexpr double spacingSlack_s = 1e-9;

// Whether two geometries of one mesh have the same vertices, bit for bit: a turn moves them,
// a turn by nothing leaves every bit.
bool sameVertices(const MeshData& a, const MeshData& b) {
  if (a.groups.size() != b.groups.size()) return false;
  for (std::size_t g = 0; g < a.groups.size(); ++g) {
    const auto& va = a.groups[g].vertices;
    const auto& vb = b.groups[g].vertices;
    // The sizes must agree before memcmp reads both blocks. Empty groups skip it, because data()
    // may then be null.
    if (va.size() != vb.size() ||
        (!va.empty() && std::memcmp(va.data(), vb.data(), va.size() * sizeof va[0]) != 0))
      return false;
  }
  return true;
}

}  // namespace

// The ground lies under the first vessel, in planet-fixed axes like the positions drawn over it.
// Without vessels there is no such point, and the y axis serves as a direction that can still be
// normalised.
ReplayRecorder::ReplayRecorder(const Simulation& simulation)
    : ground_(simulation.vessels().empty()
                  ? Eigen::Vector3d::UnitY()
                  : airContextOf(simulation)
                        .earth.toFixed(simulation.vessels().front()->body.pos_planet)),
      start_s_(simulation.time_s),
      end_s_(simulation.time_s),
      lastSample_s_(simulation.time_s) {
  observe(simulation, true);
}

// Expects the running total of events, not the number in this step: a total that differs from the
// last one seen forces a sample, so the moment of an event is in the track.
void ReplayRecorder::afterStep(const Simulation& simulation, std::size_t eventsSoFar) {
  const bool eventStep = eventsSoFar != eventsSeen_;
  eventsSeen_ = eventsSoFar;
  const bool spaced = simulation.time_s - lastSample_s_ + spacingSlack_s >= replaySpacing_s;
  observe(simulation, eventStep || spaced);
}

// The exact comparison of times works because a sample stores the simulation's own time value
// unchanged. A landed vessel gets nothing more, so its track may end before end_s_.
void ReplayRecorder::finish(const Simulation& simulation) {
  for (const auto& vessel : simulation.vessels()) {
    ReplayVessel& record = vesselFor(*vessel, simulation.time_s);
    if (record.samples.empty() || record.samples.back().t_s != simulation.time_s)
      if (!record.landedSampled) sample(simulation, record, *vessel, simulation.time_s);
  }
  end_s_ = simulation.time_s;
}

void ReplayRecorder::observe(const Simulation& simulation, bool sampleAll) {
  const double t_s = simulation.time_s;
  for (const auto& vessel : simulation.vessels()) {
    ReplayVessel& record = vesselFor(*vessel, t_s);
    trackSlots(record, *vessel, t_s);
    trackEngines(record, *vessel, t_s);
    // A vessel fixed to the ground keeps its landing sample: it no longer moves.
    if (record.landedSampled) continue;
    // A vessel that appears between two spaced samples gets its first one at once; the landing
    // code below relies on there being at least one.
    if (sampleAll || record.samples.empty()) sample(simulation, record, *vessel, t_s);
    if (vessel->status == FlightStatus::Landed) {
      // Landing may fall between spaced samples, and as no later sample follows, its resting state
      // must be taken on this very step.
      if (record.samples.back().t_s != t_s) sample(simulation, record, *vessel, t_s);
      record.landedSampled = true;
    }
  }
  // A sample taken for one vessel alone does not restart the spacing, which would delay the
  // others.
  if (sampleAll) lastSample_s_ = t_s;
  end_s_ = t_s;
}

// Finds the vessel's record or creates it on first sight. Name, class, size and the list of
// engines are taken then and not refreshed later.
ReplayVessel& ReplayRecorder::vesselFor(const Vessel& vessel, double t_s) {
  const auto found = byId_.find(vessel.id);
  if (found != byId_.end()) return vessels_[found->second];
  ReplayVessel record;
  record.id = vessel.id;
  record.name = vessel.name;
  record.className = vessel.className;
  record.size_m = vessel.caps.size_m;
  for (const auto& thruster : vessel.thrusters) {
    ReplayEngine engine;
    engine.pos_page = pageVector(thruster->pos);
    const Eigen::Vector3d dir = pageVector(thruster->dir);
    if (dir.norm() > 0) engine.dir_page = dir.normalized();
    // Every engine starts with one level, which trackEngines needs when it reads the last entry.
    engine.levels.emplace_back(t_s, thruster->level);
    record.engines.push_back(std::move(engine));
  }
  byId_.emplace(vessel.id, vessels_.size());
  vessels_.push_back(std::move(record));
  return vessels_.back();
}

void ReplayRecorder::sample(const Simulation& simulation, ReplayVessel& record,
                            const Vessel& vessel, double t_s) {
  const flight::BodyState& body = vessel.body;
  const AirContext context = airContextOf(simulation);
  const flight::Airflow air = airAt(body, context).flow;
  ReplaySample sample;
  sample.t_s = t_s;
  // Drawn over the turning ground: planet-fixed, so a landed vessel stays where it landed.
  const flight::EarthFrame& earth = context.earth;
  sample.pos_page = ground_.pagePosition(earth.toFixed(body.pos_planet));
  // The transpose of a rotation is its inverse, so this takes the attitude from the planet frame
  // into the planet-fixed one, matching the position above.
  sample.att_page =
      ground_.pageAttitude(Eigen::Quaterniond(earth.fixedToPlanet.transpose()) * body.att);
  sample.vVert_m_s = verticalSpeed_m_s(vessel);
  sample.groundSpeed_m_s = sim::groundSpeed_m_s(simulation, vessel);
  sample.airspeed_m_s = air.speed_m_s;
  sample.mach = vessel.mach;
  sample.dynamicPressure_Pa = air.dynamicPressure_Pa;
  record.samples.push_back(sample);
}

// openSlot holds, per mesh slot, the position in record.slots of the entry now shown, or -1. It
// grows but never shrinks, so a slot that the vessel no longer has is still visited and its entry
// closed.
void ReplayRecorder::trackSlots(ReplayVessel& record, const Vessel& vessel, double t_s) {
  if (record.openSlot.size() < vessel.meshes.size())
    record.openSlot.resize(vessel.meshes.size(), -1);
  for (std::size_t index = 0; index < record.openSlot.size(); ++index) {
    const Mesh* mesh = index < vessel.meshes.size() ? vessel.meshes[index].mesh : nullptr;
    int& open = record.openSlot[index];
    ReplaySlot* entry = open >= 0 ? &record.slots[static_cast<std::size_t>(open)] : nullptr;
    // An entry's first shape is its mesh's file pose and so tells which mesh it stands for. If
    // mesh A gives way to B at 5 s, A's entry ends at 5 and a new one for B starts at 5.
    if (entry != nullptr && shapes_[entry->shapes.front().second].mesh != mesh) {
      entry->to_s = t_s;
      entry = nullptr;
      open = -1;
    }
    if (mesh == nullptr) continue;  // a free slot, or one that shows nothing
    if (entry == nullptr) {
      ReplaySlot fresh;
      fresh.slot = static_cast<int>(index);
      fresh.mesh = mesh->name;
      const MeshSlot& slot = vessel.meshes[index];
      if (slot.hasOffset) fresh.offset_page = pageVector(slot.offset);
      fresh.from_s = t_s;
      fresh.shapes.emplace_back(t_s, fileShape(*mesh));
      open = static_cast<int>(record.slots.size());
      record.slots.push_back(std::move(fresh));
      entry = &record.slots.back();
    }
    trackShape(*entry, vessel, index, t_s);
  }
}

// One shape per mesh, found by its address, so vessels and slots that show the same mesh share the
// file's geometry. Turned poses are not entered in this map.
std::size_t ReplayRecorder::fileShape(const Mesh& mesh) {
  const auto found = fileShapes_.find(&mesh);
  if (found != fileShapes_.end()) return found->second;
  shapes_.push_back({&mesh, mesh.data});
  fileShapes_.emplace(&mesh, shapes_.size() - 1);
  return shapes_.size() - 1;
}

// The vessel's own visual holds the copy that the host turns; without one, the file's pose
// stands. Its vertices are compared with the shape shown only when its revision is new.
void ReplayRecorder::trackShape(ReplaySlot& entry, const Vessel& vessel, std::size_t index,
                                double t_s) {
  if (vessel.visual == nullptr || index >= vessel.visual->meshes.size()) return;
  const MeshCopy& copy = vessel.visual->meshes[index];
  if (copy.mesh == nullptr || copy.revision == entry.revisionSeen) return;
  // Noted before the comparison, so a revision that changed no vertex is not compared again on the
  // next step.
  entry.revisionSeen = copy.revision;
  const MeshData& shown = shapes_[entry.shapes.back().second].geometry;
  if (sameVertices(copy.geometry, shown)) return;
  // The comparison is with the latest shape alone, so a part that turns back to an earlier pose
  // adds a further shape.
  shapes_.push_back({copy.mesh, copy.geometry});
  entry.shapes.emplace_back(t_s, shapes_.size() - 1);
}

// Stores changes only: levels 0, 0, 1, 1, 0 at 0 to 4 s leave the pairs (0,0), (2,1) and (4,0).
// The second bound skips thrusters added after the vessel was first seen, which have no engine
// record.
void ReplayRecorder::trackEngines(ReplayVessel& record, const Vessel& vessel, double t_s) {
  for (std::size_t i = 0; i < vessel.thrusters.size() && i < record.engines.size(); ++i) {
    const double level = vessel.thrusters[i]->level;
    if (record.engines[i].levels.back().second != level)
      record.engines[i].levels.emplace_back(t_s, level);
  }
}

}  // namespace sim::cli
