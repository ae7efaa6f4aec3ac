// How a mesh-group transform moves a mesh's vertices and normals, in the mesh's own frame.
#pragma once

#include "host/records.h"
#include "host/vector3.h"
#include "sim/runtime/mesh_file.h"

namespace sim {

// v turned by angle_rad about the unit vector axis: v cos + (axis x v) sin + axis (axis.v)
// (1 - cos), the cross product by its usual component formula. A positive angle about +z
// takes +x toward +y. The axis is used as given.
VECTOR3 turned(const VECTOR3& v, const VECTOR3& axis, double angle_rad);

// Applies one transform to the mesh: rotation about ref (vertices p -> ref + R(p - ref),
// normals turned alike), translation by shift, or scale by each component about the origin
// (normals by the inverse, made unit again). Group -1 is every group. Returns false, leaving
// the mesh as it was, when the group does not exist or the kind is unknown. A transform that
// changes nothing (angle 0, shift 0, scale 1) leaves every bit as it was.
bool applyTransform(MeshData& mesh, const MESHGROUP_TRANSFORM& transform);

// A transform that leaves every vertex as it was: angle 0, shift 0, scale 1.
bool changesNothing(const MESHGROUP_TRANSFORM& transform);

}  // namespace sim
