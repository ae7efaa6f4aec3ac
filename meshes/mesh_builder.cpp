/*
 * Turns profiles and strips into indexed triangles appended to a caller's mesh group. Vertices go
 * in first, then triangles that refer to them by index, each wound by comparing its face normal
 * with a wanted outward direction. Normals are a later pass over the finished triangles, so shapes
 * added after that pass need it run again.
 */
#include "meshes/mesh_builder.h"

#include <cmath>
#include <numbers>

namespace meshes {
namespace {

using Triangle = std::array<std::uint32_t, 3>;

std::uint32_t addVertex(sim::MeshGroup& group, const VECTOR3& pos) {
  group.vertices.push_back({.pos = pos});
  return static_cast<std::uint32_t>(group.vertices.size() - 1);
}

// Adds the triangle with the winding whose face normal points along `outward`; a triangle
// with no area is left out.
void addFacing(sim::MeshGroup& group, Triangle t, const VECTOR3& outward) {
  // The test is for exactly zero, which repeated vertex indices give; swapping two corners
  // reverses the normal.
  const VECTOR3 n = faceNormal(group, t);
  if (length(n) == 0) return;
  if (dotp(n, outward) < 0) std::swap(t[1], t[2]);
  group.triangles.push_back(t);
}

}  // namespace

LocalFrame frameAlong(const VECTOR3& origin, const VECTOR3& direction) {
  const VECTOR3 axis = unit(direction);
  // A helper nearly parallel to the axis would make the cross product vanish, so axes close to x
  // use y instead. For axis (0,0,1) this yields e2 = (0,1,0) and e1 = (1,0,0).
  const VECTOR3 helper = std::fabs(axis.x) < 0.9 ? VECTOR3{1, 0, 0} : VECTOR3{0, 1, 0};
  const VECTOR3 e2 = unit(crossp(axis, helper));
  const VECTOR3 e1 = crossp(e2, axis);
  return {origin, e1, e2, axis};
}

void revolve(sim::MeshGroup& group, const LocalFrame& frame,
             const std::vector<ProfilePoint>& profile, int segments) {
  std::vector<std::vector<std::uint32_t>> rings;
  for (const ProfilePoint& p : profile) {
    std::vector<std::uint32_t>& ring = rings.emplace_back();
    const int count = p.r == 0 ? 1 : segments;
    for (int k = 0; k < count; ++k) {
      const double azimuth = 2 * std::numbers::pi * k / segments;
      ring.push_back(
          addVertex(group, frame.toMesh(p.r * std::cos(azimuth), p.r * std::sin(azimuth), p.z)));
    }
  }
  // The modulo closes the seam, as k + 1 = segments wraps to vertex 0, and maps every k to a
  // pole's single vertex.
  auto at = [&](std::size_t ring, int k) { return rings[ring][k % rings[ring].size()]; };
  for (std::size_t i = 0; i + 1 < profile.size(); ++i) {
    const double dz = profile[i + 1].z - profile[i].z;
    const double dr = profile[i + 1].r - profile[i].r;
    for (int k = 0; k < segments; ++k) {
      const double azimuth = 2 * std::numbers::pi * (k + 0.5) / segments;
      // The profile's step turned a quarter in its half-plane, taken at mid-segment: a step inward
      // at constant height (dz = 0, dr < 0) faces along +axis.
      const VECTOR3 outward = frame.e1 * (dz * std::cos(azimuth)) +
                              frame.e2 * (dz * std::sin(azimuth)) + frame.axis * -dr;
      // Beside a pole, one of these two triangles repeats a vertex and addFacing drops it.
      addFacing(group, {at(i, k), at(i, k + 1), at(i + 1, k + 1)}, outward);
      addFacing(group, {at(i, k), at(i + 1, k + 1), at(i + 1, k)}, outward);
    }
  }
}

void strip(sim::MeshGroup& group, const VECTOR3& a, const VECTOR3& b, const VECTOR3& across,
           double width_m) {
  const VECTOR3 half = unit(across) * (width_m / 2);
  const std::uint32_t a0 = addVertex(group, a - half);
  const std::uint32_t a1 = addVertex(group, a + half);
  const std::uint32_t b0 = addVertex(group, b - half);
  const std::uint32_t b1 = addVertex(group, b + half);
  const VECTOR3 facing = crossp(b - a, across);
  addFacing(group, {a0, a1, b1}, facing);
  addFacing(group, {a0, b1, b0}, facing);
}

void makeTwoSided(sim::MeshGroup& group) {
  smoothNormals(group);
  const auto front = static_cast<std::uint32_t>(group.vertices.size());
  for (std::uint32_t i = 0; i < front; ++i) {
    sim::MeshVertex back = group.vertices[i];
    back.normal = back.normal * -1.0;
    group.vertices.push_back(back);
  }
  // Counted beforehand because the loop appends to the same list. With front = 4, {0,1,3} gains
  // the partner {4,7,5}.
  const std::size_t triangles = group.triangles.size();
  for (std::size_t i = 0; i < triangles; ++i) {
    const Triangle t = group.triangles[i];
    group.triangles.push_back({t[0] + front, t[2] + front, t[1] + front});
  }
}

void smoothNormals(sim::MeshGroup& group) {
  std::vector<VECTOR3> sums(group.vertices.size(), VECTOR3{0, 0, 0});
  for (const Triangle& t : group.triangles) {
    const VECTOR3 n = faceNormal(group, t);  // its length is twice the area
    for (std::uint32_t i : t) sums[i] = sums[i] + n;
  }
  for (std::size_t i = 0; i < sums.size(); ++i) {
    const double n_length = length(sums[i]);
    // Vertices without triangles, or whose normals cancel, get +z rather than a division by zero.
    group.vertices[i].normal = n_length > 0 ? sums[i] * (1.0 / n_length) : VECTOR3{0, 0, 1};
  }
  group.hasNormals = true;
}

VECTOR3 faceNormal(const sim::MeshGroup& group, const Triangle& t) {
  const VECTOR3& a = group.vertices[t[0]].pos;
  return crossp(group.vertices[t[1]].pos - a, group.vertices[t[2]].pos - a);
}

// After makeTwoSided both sides count, doubling a sheet's area.
double surfaceArea(const sim::MeshGroup& group) {
  double area = 0;
  for (const Triangle& t : group.triangles) area += length(faceNormal(group, t)) / 2;
  return area;
}

}  // namespace meshes
