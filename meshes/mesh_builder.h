// Geometry helpers for building mesh groups: bodies of revolution, two-sided sheets, thin
// strips. Points are handed over in a local frame (origin, unit axes) and stored in the mesh's
// frame. Triangles face outward: seen from the side their normal points to, their vertices run
// clockwise, which is the drawn side in the mesh's left-handed frame.
#pragma once

#include <vector>

#include "host/vector3.h"
#include "sim/runtime/mesh_file.h"

namespace meshes {

// A right-handed set of unit axes in the mesh frame, with its origin.
struct LocalFrame {
  VECTOR3 origin{};
  VECTOR3 e1{1, 0, 0}, e2{0, 1, 0}, axis{0, 0, 1};
  VECTOR3 toMesh(double x, double y, double z) const { return origin + e1 * x + e2 * y + axis * z; }
};

// A frame whose axis is the given direction (made unit); e1 and e2 complete it.
LocalFrame frameAlong(const VECTOR3& origin, const VECTOR3& direction);

// A point of a profile: height along the frame's axis and radius from it, m.
struct ProfilePoint {
  double z, r;
};

// Revolves the profile about the frame's axis in `segments` equal steps, starting on e1.
// The profile runs from one end to the other; a point of radius 0 is a pole (one vertex).
// Closed: outward is away from the material on the right of the profile's direction of travel
// in the (r, z) half-plane; a profile climbing at r > 0 faces away from the axis.
void revolve(sim::MeshGroup& group, const LocalFrame& frame,
             const std::vector<ProfilePoint>& profile, int segments);

// Adds a thin flat strip of the given width from a to b, its width along `across`, facing
// (b - a) x across; made two-sided with the rest of its group.
void strip(sim::MeshGroup& group, const VECTOR3& a, const VECTOR3& b, const VECTOR3& across,
           double width_m);

// Every triangle again with the other winding, on vertices with the opposite normal: a thin
// sheet seen from both sides.
void makeTwoSided(sim::MeshGroup& group);

// Per-vertex normals: the area-weighted mean of the normals of the triangles around it.
void smoothNormals(sim::MeshGroup& group);

// The face normal of a triangle, by the usual component formula (not made unit).
VECTOR3 faceNormal(const sim::MeshGroup& group, const std::array<std::uint32_t, 3>& triangle);

// Sum of the triangles' areas, m^2.
double surfaceArea(const sim::MeshGroup& group);

}  // namespace meshes
