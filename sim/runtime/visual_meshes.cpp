#include "sim/runtime/visual_meshes.h"

#include <atomic>

#include "sim/runtime/mesh_transform.h"

namespace sim {
namespace {

// Revisions are counted for the whole process, so that no two geometries a slot ever holds
// share one, even across copies made afresh or visuals made again; simulations on other
// threads draw from the same count.
std::uint64_t nextRevision() {
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

MeshCopy copyOf(const MeshSlot& slot) {
  if (!slot.used || slot.mesh == nullptr) return {};
  return {slot.mesh, slot.mesh->data, nextRevision()};
}

}  // namespace

void fillVisual(Visual& visual, const Vessel& owner) {
  visual.meshes.clear();
  for (const MeshSlot& slot : owner.meshes) visual.meshes.push_back(copyOf(slot));
}

void copySlotIntoVisuals(const Vessel& vessel, std::size_t slot) {
  for (Visual* visual : vessel.visuals) {
    if (visual->meshes.size() <= slot) visual->meshes.resize(slot + 1);
    visual->meshes[slot] = copyOf(vessel.meshes[slot]);
  }
}

void dropSlotFromVisuals(const Vessel& vessel, std::size_t slot) {
  for (Visual* visual : vessel.visuals)
    if (slot < visual->meshes.size()) visual->meshes[slot] = MeshCopy{};
}

bool turnVisualMesh(Visual& visual, const MESHGROUP_TRANSFORM& transform) {
  if (transform.nmesh < 0 || static_cast<std::size_t>(transform.nmesh) >= visual.meshes.size())
    return false;
  MeshCopy& copy = visual.meshes[static_cast<std::size_t>(transform.nmesh)];
  if (copy.mesh == nullptr || !applyTransform(copy.geometry, transform)) return false;
  if (!changesNothing(transform)) copy.revision = nextRevision();
  return true;
}

}  // namespace sim
