#include "sim/runtime/visual_meshes.h"

#include "sim/runtime/mesh_transform.h"

namespace sim {
namespace {

MeshCopy copyOf(const MeshSlot& slot) {
  if (!slot.used || slot.mesh == nullptr) return {};
  return {slot.mesh, slot.mesh->data};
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
  if (copy.mesh == nullptr) return false;
  return applyTransform(copy.geometry, transform);
}

}  // namespace sim
