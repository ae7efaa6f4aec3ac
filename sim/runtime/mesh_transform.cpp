/*
 * Moves the vertices of one group or of a whole mesh in place. applyTransform checks the kind and
 * the group number before it touches anything, returns early for a transform that changes nothing,
 * and hands each chosen group to applyToGroup, which picks rotation, shift or scale. Normals
 * follow only where hasNormals is set, and a shift leaves them alone.
 */
#include "sim/runtime/mesh_transform.h"

#include <cmath>

namespace sim {
namespace {

void rotateGroup(MeshGroup& group, const VECTOR3& ref, const VECTOR3& axis, double angle_rad) {
  for (MeshVertex& v : group.vertices) {
    // With ref (1,0,0), axis +z and a quarter turn, (2,0,0) has the offset (1,0,0), which turns to
    // (0,1,0) and lands on (1,1,0).
    v.pos = ref + turned(v.pos - ref, axis, angle_rad);
    if (group.hasNormals) v.normal = turned(v.normal, axis, angle_rad);
  }
}

void shiftGroup(MeshGroup& group, const VECTOR3& shift) {
  for (MeshVertex& v : group.vertices) v.pos = v.pos + shift;
}

VECTOR3 scaled(const VECTOR3& v, const VECTOR3& s) {
  return {v.x * s.x, v.y * s.y, v.z * s.z};
}

void scaleGroup(MeshGroup& group, const VECTOR3& scale) {
  // A zero component has no inverse; the positions are then still flattened, but the normals stay
  // as they were.
  const bool invertible = scale.x != 0 && scale.y != 0 && scale.z != 0;
  const VECTOR3 inverse =
      invertible ? VECTOR3{1 / scale.x, 1 / scale.y, 1 / scale.z} : VECTOR3{1, 1, 1};
  for (MeshVertex& v : group.vertices) {
    v.pos = scaled(v.pos, scale);
    if (!group.hasNormals || !invertible) continue;
    // Scale (2,1,1) takes the normal (0.6,0.8,0) to (0.3,0.8,0), made unit again as about
    // (0.35,0.94,0), which is square to the stretched surface.
    const VECTOR3 n = scaled(v.normal, inverse);
    const double n_length = length(n);
    if (n_length > 0) v.normal = n * (1.0 / n_length);
  }
}

// The record is byte-packed, so its vectors are copied out before they are passed on.
void applyToGroup(MeshGroup& group, const MESHGROUP_TRANSFORM& t) {
  switch (t.transform) {
    case MESHGROUP_TRANSFORM::ROTATE: {
      const VECTOR3 ref = t.P.rotparam.ref;
      const VECTOR3 axis = t.P.rotparam.axis;
      rotateGroup(group, ref, axis, t.P.rotparam.angle);
      break;
    }
    case MESHGROUP_TRANSFORM::TRANSLATE: {
      const VECTOR3 shift = t.P.transparam.shift;
      shiftGroup(group, shift);
      break;
    }
    case MESHGROUP_TRANSFORM::SCALE: {
      const VECTOR3 scale = t.P.scaleparam.scale;
      scaleGroup(group, scale);
      break;
    }
  }
}

}  // namespace

bool changesNothing(const MESHGROUP_TRANSFORM& t) {
  switch (t.transform) {
    case MESHGROUP_TRANSFORM::ROTATE:
      return t.P.rotparam.angle == 0.0f;
    case MESHGROUP_TRANSFORM::TRANSLATE:
      return t.P.transparam.shift.x == 0 && t.P.transparam.shift.y == 0 &&
             t.P.transparam.shift.z == 0;
    case MESHGROUP_TRANSFORM::SCALE:
      return t.P.scaleparam.scale.x == 1 && t.P.scaleparam.scale.y == 1 &&
             t.P.scaleparam.scale.z == 1;
  }
  return false;
}

VECTOR3 turned(const VECTOR3& v, const VECTOR3& axis, double angle_rad) {
  const double c = std::cos(angle_rad);
  const double s = std::sin(angle_rad);
  // The last term keeps the part along the axis: for v along a unit axis the sum is v c + v (1 -
  // c) = v.
  return v * c + crossp(axis, v) * s + axis * (dotp(axis, v) * (1 - c));
}

bool applyTransform(MeshData& mesh, const MESHGROUP_TRANSFORM& t) {
  const bool knownKind = t.transform == MESHGROUP_TRANSFORM::ROTATE ||
                         t.transform == MESHGROUP_TRANSFORM::TRANSLATE ||
                         t.transform == MESHGROUP_TRANSFORM::SCALE;
  const bool wholeMesh = t.ngrp == -1;
  const bool groupExists = t.ngrp >= 0 && static_cast<std::size_t>(t.ngrp) < mesh.groups.size();
  if (!knownKind || !(wholeMesh || groupExists)) return false;
  // Even at angle 0, ref + (p - ref) may round to another value, so the vertices are not touched.
  if (changesNothing(t)) return true;
  if (wholeMesh)
    for (MeshGroup& group : mesh.groups) applyToGroup(group, t);
  else
    applyToGroup(mesh.groups[static_cast<std::size_t>(t.ngrp)], t);
  return true;
}

}  // namespace sim
