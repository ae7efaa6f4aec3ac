// Each visual's own copies of its vessel's meshes, kept in step with the vessel's mesh slots:
// a visual made afresh copies every slot from the mesh files' pose; AddMesh gives every
// visual of the vessel a copy of the new slot, DelMesh drops it; MeshgroupTransform turns the
// copy of one visual. A copy holds only its current geometry, whatever number of turns it
// has had, and a revision that changes with it.
#pragma once

#include <cstddef>

#include "host/records.h"
#include "sim/runtime/vessel_record.h"

namespace sim {

// Copies of every slot of the visual's owner, from the files' pose.
void fillVisual(Visual& visual, const Vessel& owner);
// After the slot was filled: every visual of the vessel copies it from the file's pose.
void copySlotIntoVisuals(const Vessel& vessel, std::size_t slot);
// After the slot was freed: every visual of the vessel drops its copy.
void dropSlotFromVisuals(const Vessel& vessel, std::size_t slot);
// Turns the visual's copy of mesh transform.nmesh. False, with nothing changed, when that
// slot is free or shows nothing, or when the transform names no group of the mesh. A turn that
// moves a vertex gives the copy a new revision.
bool turnVisualMesh(Visual& visual, const MESHGROUP_TRANSFORM& transform);

}  // namespace sim
