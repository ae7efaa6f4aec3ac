/*
 * Follows a simulation step by step and records, per vessel, what a 3D replay needs: positions,
 * mesh slots with their poses, and engine levels. The constructor observes the starting state,
 * afterStep takes the state after a step, and finish adds the closing sample. Positions are
 * thinned out by time, but slots and engines are checked at every observation, whether or not it
 * takes a sample. vesselFor opens a vessel's record when it is first seen, so one that appears in
 * mid-flight is picked up too. Mesh turns are converted to the page's frame here, by mirroring z.
 */
#include "sim/cli/replay_recorder.h"

#include <cmath>

#include "sim/runtime/world_step.h"

namespace sim::cli {
namespace {

// Two samples closer than the spacing by no more than this are still far enough apart: the
// clock is a sum of steps and drifts by a few ulps.
constexpr double spacingSlack_s = 1e-9;

const Eigen::Matrix3d mirrorZ = Eigen::Vector3d(1, 1, -1).asDiagonal();

Eigen::Vector3d vectorOf(const VECTOR3& v) {
  return {v.x, v.y, v.z};
}

// The host's turn of a mesh copy, in the page's frame. A rotation by angle a about unit axis
// u through ref r moves p to r + R (p - r).
MeshTurn pageTurnOf(const MESHGROUP_TRANSFORM& transform) {
  MeshTurn turn;
  switch (transform.transform) {
    case MESHGROUP_TRANSFORM::ROTATE: {
      const auto& rot = transform.P.rotparam;
      const Eigen::Vector3d axis = vectorOf(rot.axis);
      if (axis.norm() == 0) return turn;
      const Eigen::Matrix3d vessel =
          Eigen::AngleAxisd(static_cast<double>(rot.angle), axis.normalized()).toRotationMatrix();
      // mirrorZ is its own inverse, so this takes a page vector to the vessel's frame, turns it
      // and brings it back. A turn by 90 degrees about z takes x to y in both frames, while a turn
      // about x changes its sense.
      turn.linear = mirrorZ * vessel * mirrorZ;
      const Eigen::Vector3d ref = pageVector(rot.ref);
      // The constant part of that formula; with it the point ref maps to itself.
      turn.shift = ref - turn.linear * ref;
      return turn;
    }
    case MESHGROUP_TRANSFORM::TRANSLATE:
      turn.shift = pageVector(transform.P.transparam.shift);
      return turn;
    case MESHGROUP_TRANSFORM::SCALE:
      // Scale factors are not mirrored: negating z would flip the mesh, and a diagonal matrix is
      // the same on both sides of the mirror.
      turn.linear = vectorOf(transform.P.scaleparam.scale).asDiagonal();
      return turn;
  }
  return turn;
}

void applyTurn(MeshPose& pose, const MESHGROUP_TRANSFORM& transform) {
  const MeshTurn turn = pageTurnOf(transform);
  if (transform.ngrp < 0) {
    pose.all = pose.all.then(turn);
    // A group with a turn of its own no longer takes pose.all, so a turn of the whole mesh must be
    // added to each such group as well.
    for (auto& [group, groupTurn] : pose.groups) groupTurn = groupTurn.then(turn);
    return;
  }
  const auto found = pose.groups.find(transform.ngrp);
  // A group's first own turn starts from what the whole mesh has done so far, or those earlier
  // turns would be lost for it.
  const MeshTurn before = found == pose.groups.end() ? pose.all : found->second;
  pose.groups[transform.ngrp] = before.then(turn);
}

}  // namespace

ReplayRecorder::ReplayRecorder(const Simulation& simulation)
    : ground_(simulation.vessels().empty() ? Eigen::Vector3d::UnitY()
                                           : simulation.vessels().front()->body.pos_planet),
      start_s_(simulation.time_s),
      end_s_(simulation.time_s),
      lastSample_s_(simulation.time_s) {
  observe(simulation, true);
}

void ReplayRecorder::afterStep(const Simulation& simulation, std::size_t eventsSoFar) {
  const bool eventStep = eventsSoFar != eventsSeen_;
  eventsSeen_ = eventsSoFar;
  const bool spaced = simulation.time_s - lastSample_s_ + spacingSlack_s >= replaySpacing_s;
  observe(simulation, eventStep || spaced);
}

void ReplayRecorder::finish(const Simulation& simulation) {
  for (const auto& vessel : simulation.vessels()) {
    ReplayVessel& record = vesselFor(*vessel, simulation.time_s);
    if (record.samples.empty() || record.samples.back().t_s != simulation.time_s)
      if (!record.landedSampled) sample(record, *vessel, simulation.time_s);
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
    if (sampleAll || record.samples.empty()) sample(record, *vessel, t_s);
    if (vessel->status == FlightStatus::Landed) {
      if (record.samples.back().t_s != t_s) sample(record, *vessel, t_s);
      record.landedSampled = true;
    }
  }
  // Only a sample of all vessels restarts the spacing; a landing sample of one vessel does not.
  if (sampleAll) lastSample_s_ = t_s;
  end_s_ = t_s;
}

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
    engine.levels.emplace_back(t_s, thruster->level);
    record.engines.push_back(std::move(engine));
  }
  // The index is taken before push_back, while size() is still the place the record will have.
  // byId_ holds indexes, which stay right when vessels_ grows.
  byId_.emplace(vessel.id, vessels_.size());
  vessels_.push_back(std::move(record));
  return vessels_.back();
}

void ReplayRecorder::sample(ReplayVessel& record, const Vessel& vessel, double t_s) {
  ReplaySample sample;
  sample.t_s = t_s;
  sample.pos_page = ground_.pagePosition(vessel.body.pos_planet);
  sample.att_page = ground_.pageAttitude(vessel.body.att);
  sample.vVert_m_s = verticalSpeed_m_s(vessel);
  sample.mach = vessel.mach;
  record.samples.push_back(sample);
}

void ReplayRecorder::trackSlots(ReplayVessel& record, const Vessel& vessel, double t_s) {
  // The lists grow with the vessel's meshes and never shrink, so a slot that disappears is still
  // visited below and its entry closed.
  if (record.openSlot.size() < vessel.meshes.size()) {
    record.openSlot.resize(vessel.meshes.size(), -1);
    record.turnsSeen.resize(vessel.meshes.size(), 0);
  }
  for (std::size_t index = 0; index < record.openSlot.size(); ++index) {
    const MeshSlot* slot = index < vessel.meshes.size() ? &vessel.meshes[index] : nullptr;
    const Mesh* mesh = slot != nullptr ? slot->mesh : nullptr;
    int& open = record.openSlot[index];
    // Fewer transforms than already applied means the list was started afresh, so the open entry
    // cannot be continued: it is closed, and a new one takes the slot's transforms from the first.
    const bool same = open >= 0 && mesh != nullptr &&
                      record.slots[static_cast<std::size_t>(open)].mesh == mesh->name &&
                      record.turnsSeen[index] <= slot->transforms.size();
    if (!same && open >= 0) {
      record.slots[static_cast<std::size_t>(open)].to_s = t_s;
      open = -1;
    }
    if (mesh == nullptr) continue;
    if (open < 0) {
      ReplaySlot entry;
      entry.slot = static_cast<int>(index);
      entry.mesh = mesh->name;
      if (slot->hasOffset) entry.offset_page = pageVector(slot->offset);
      entry.from_s = t_s;
      entry.poses.push_back(MeshPose{t_s, {}, {}});
      open = static_cast<int>(record.slots.size());
      record.slots.push_back(std::move(entry));
      record.turnsSeen[index] = 0;
    }
    ReplaySlot& entry = record.slots[static_cast<std::size_t>(open)];
    if (record.turnsSeen[index] == slot->transforms.size()) continue;
    MeshPose pose = entry.poses.back();
    for (std::size_t i = record.turnsSeen[index]; i < slot->transforms.size(); ++i)
      applyTurn(pose, slot->transforms[i]);
    record.turnsSeen[index] = slot->transforms.size();
    if (!pose.all.linear.isApprox(entry.poses.back().all.linear) ||
        pose.groups.size() != entry.poses.back().groups.size() ||
        !pose.all.shift.isApprox(entry.poses.back().all.shift)) {
      pose.t_s = t_s;
      entry.poses.push_back(std::move(pose));
    } else {
      entry.poses.back().groups = std::move(pose.groups);
    }
  }
}

void ReplayRecorder::trackEngines(ReplayVessel& record, const Vessel& vessel, double t_s) {
  for (std::size_t i = 0; i < vessel.thrusters.size() && i < record.engines.size(); ++i) {
    const double level = vessel.thrusters[i]->level;
    // levels is never empty, as vesselFor stores the first level, so back() is valid. Levels 0, 0,
    // 1, 1 at four observations store two entries.
    if (record.engines[i].levels.back().second != level)
      record.engines[i].levels.emplace_back(t_s, level);
  }
}

}  // namespace sim::cli
