// The generated meshes against what the plug-ins declare: the staged files as the generator
// built them, the touchdown points on the hull, the door over the hatch, the shield on its
// attachment, the canopies' origins, sizes and the pose the capsule's first turn gives them.
#include "meshes/addon_meshes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>

#include "capsule/canopy.h"
#include "capsule/design_points.h"
#include "sim/flight/rigid_attachment.h"
#include "sim/runtime/attachments.h"
#include "sim/runtime/mesh_transform.h"
#include "sim/runtime/simulation.h"
#include "sim/scenario/scenario_file.h"
#include "tests/support/addon_paths.h"

namespace {

constexpr double onSurface_m = 0.02;
constexpr double poseTolerance_deg = 0.5;
constexpr double classFigureTolerance = 0.10;  // size and cross sections, relative
constexpr double areaTolerance = 0.03;         // nominal canopy area, relative
constexpr double radPerDeg = std::numbers::pi / 180;

double distanceToTriangle(const VECTOR3& p, const VECTOR3& a, const VECTOR3& b, const VECTOR3& c) {
  // Closest point on the triangle, by the regions of its vertices, edges and face.
  const VECTOR3 ab = b - a, ac = c - a, ap = p - a;
  const double d1 = dotp(ab, ap), d2 = dotp(ac, ap);
  if (d1 <= 0 && d2 <= 0) return length(ap);
  const VECTOR3 bp = p - b;
  const double d3 = dotp(ab, bp), d4 = dotp(ac, bp);
  if (d3 >= 0 && d4 <= d3) return length(bp);
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return length(p - (a + ab * (d1 / (d1 - d3))));
  const VECTOR3 cp = p - c;
  const double d5 = dotp(ab, cp), d6 = dotp(ac, cp);
  if (d6 >= 0 && d5 <= d6) return length(cp);
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return length(p - (a + ac * (d2 / (d2 - d6))));
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0)
    return length(p - (b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)))));
  const double denom = 1 / (va + vb + vc);
  return length(p - (a + ab * (vb * denom) + ac * (vc * denom)));
}

double distanceToGroup(const VECTOR3& p, const sim::MeshGroup& group, const VECTOR3& offset) {
  double best = std::numeric_limits<double>::infinity();
  for (const auto& t : group.triangles)
    best = std::min(best, distanceToTriangle(p, group.vertices[t[0]].pos + offset,
                                             group.vertices[t[1]].pos + offset,
                                             group.vertices[t[2]].pos + offset));
  return best;
}

VECTOR3 meanOf(const sim::MeshGroup& group) {
  VECTOR3 sum{0, 0, 0};
  for (const sim::MeshVertex& v : group.vertices) sum = sum + v.pos;
  return sum * (1.0 / static_cast<double>(group.vertices.size()));
}

// A copy, so that it may be taken from a mesh that is read for the occasion.
sim::MeshGroup groupLabelled(const sim::MeshData& mesh, const std::string& label) {
  for (const sim::MeshGroup& group : mesh.groups)
    if (group.label == label) return group;
  throw std::runtime_error("no group " + label);
}

double angleBetween_deg(const VECTOR3& a, const VECTOR3& b) {
  const double c = dotp(unit(a), unit(b));
  return std::acos(std::clamp(c, -1.0, 1.0)) / radPerDeg;
}

sim::MeshData staged(const std::string& name) {
  return sim::readMeshFile(test::addonDir() / "Meshes" / "Nerova" / (name + ".msh"));
}

class AddonMeshes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { capsule::initDesignPoints(); }

  // The default descent as loaded: the capsule with the door and the shield on it.
  void loadDescent() {
    sim::loadScenario(simulation, test::addonDir() / "Scenarios/Nerova/Descent.scn",
                      test::addonDir());
    capsule = simulation.findVessel("Nerova");
    door = simulation.findVessel("NerovaDoor");
    shield = simulation.findVessel("NerovaShield");
    ASSERT_TRUE(capsule && door && shield);
  }

  sim::Simulation simulation{test::modulesDir()};
  sim::Vessel* capsule = nullptr;
  sim::Vessel* door = nullptr;
  sim::Vessel* shield = nullptr;
};

TEST_F(AddonMeshes, StagedFilesLoadBackWithTheGeneratorsCounts) {
  for (const meshes::AddonMesh& built : meshes::addonMeshes()) {
    SCOPED_TRACE(built.name);
    const sim::MeshData file = staged(built.name);
    ASSERT_EQ(file.groups.size(), built.mesh.groups.size());
    for (std::size_t g = 0; g < file.groups.size(); ++g) {
      EXPECT_EQ(file.groups[g].label, built.mesh.groups[g].label);
      EXPECT_EQ(file.groups[g].vertices.size(), built.mesh.groups[g].vertices.size());
      EXPECT_EQ(file.groups[g].triangles.size(), built.mesh.groups[g].triangles.size());
    }
    EXPECT_EQ(file.materials.size(), built.mesh.materials.size());
    EXPECT_GT(sim::triangleCount(file), 0u);
  }
}

TEST_F(AddonMeshes, TouchdownPointsLieOnTheHull) {
  loadDescent();
  const sim::MeshGroup& hull = groupLabelled(staged("Capsule"), meshes::hullLabel);
  ASSERT_TRUE(capsule->touchdown);
  for (const VECTOR3& point : capsule->touchdown->points)
    EXPECT_LE(distanceToGroup(point, hull, {0, 0, 0}), onSurface_m)
        << point.x << " " << point.y << " " << point.z;
}

TEST_F(AddonMeshes, HullAgreesWithTheDeclaredSizeAndCrossSections) {
  loadDescent();
  const sim::MeshBounds box = sim::boundsOf(staged("Capsule"));
  const VECTOR3 centre = (box.min + box.max) * 0.5;
  const sim::MeshGroup& hull = groupLabelled(staged("Capsule"), meshes::hullLabel);
  double reach = 0;
  for (const sim::MeshVertex& v : hull.vertices) reach = std::max(reach, length(v.pos - centre));
  EXPECT_NEAR(reach, capsule->caps.size_m, classFigureTolerance * capsule->caps.size_m);

  // Projected areas of the body of revolution and its shield: along the axis a disc of the
  // widest radius, across it twice the radius integrated over the height.
  const std::vector<meshes::ProfilePoint> profile = meshes::capsuleProfile();
  double widest = 0, side_m2 = 0;
  for (std::size_t i = 0; i + 1 < profile.size(); ++i) {
    widest = std::max(widest, profile[i].r);
    side_m2 += (profile[i + 1].z - profile[i].z) * (profile[i].r + profile[i + 1].r);
  }
  const sim::MeshBounds shieldBox = sim::boundsOf(staged("ReentryShield"));
  side_m2 += (shieldBox.max.z - shieldBox.min.z) * (shieldBox.max.x - shieldBox.min.x) / 2;
  const VECTOR3 declared = capsule->caps.crossSections_m2;
  EXPECT_NEAR(side_m2, declared.x, classFigureTolerance * declared.x);
  EXPECT_NEAR(side_m2, declared.y, classFigureTolerance * declared.y);
  EXPECT_NEAR(std::numbers::pi * widest * widest, declared.z, classFigureTolerance * declared.z);
}

// A group of a rider's mesh in its parent's frame, where the host holds it while attached.
sim::MeshGroup onParent(sim::MeshGroup group, const sim::flight::RiderOffset& offset) {
  for (sim::MeshVertex& v : group.vertices) {
    const Eigen::Vector3d p =
        offset.childToParent * Eigen::Vector3d(v.pos.x, v.pos.y, v.pos.z) + offset.pos_parent;
    const Eigen::Vector3d n =
        offset.childToParent * Eigen::Vector3d(v.normal.x, v.normal.y, v.normal.z);
    v.pos = {p.x(), p.y(), p.z()};
    v.normal = {n.x(), n.y(), n.z()};
  }
  return group;
}

sim::MeshGroup shiftedBy(sim::MeshGroup group, const VECTOR3& offset) {
  for (sim::MeshVertex& v : group.vertices) v.pos = v.pos + offset;
  return group;
}

// The outward normal of the hull's face nearest a point.
VECTOR3 hullNormalNear(const sim::MeshGroup& hull, const VECTOR3& p) {
  double best = std::numeric_limits<double>::infinity();
  VECTOR3 normal{0, 0, 0};
  for (const auto& t : hull.triangles) {
    const VECTOR3 &a = hull.vertices[t[0]].pos, &b = hull.vertices[t[1]].pos,
                  &c = hull.vertices[t[2]].pos;
    const double d = distanceToTriangle(p, a, b, c);
    if (d < best) best = d, normal = unit(meshes::faceNormal(hull, t));
  }
  return normal;
}

// How far the group's farthest vertex lies from the hull's surface, m.
double farthestFromHull(const sim::MeshGroup& group, const sim::MeshGroup& hull) {
  double farthest = 0;
  for (const sim::MeshVertex& v : group.vertices)
    farthest = std::max(farthest, distanceToGroup(v.pos, hull, {0, 0, 0}));
  return farthest;
}

// The direction a disc of revolution faces: from its inner pole (the first vertex) to its outer
// pole (the last).
VECTOR3 facing(const sim::MeshGroup& group) {
  return unit(group.vertices.back().pos - group.vertices.front().pos);
}

// A flat disc of the door's or the frame's size over the hull's curvature at the hatch stands
// off by up to 5 to 7 cm at its edge; a tilt of 10 degrees would add some 4 cm.
constexpr double hugsTheHull_m = 0.075;
constexpr double flatOnHull_deg = 3.0;  // its face against the hull's normal at the hatch

// The door, drawn by the door vessel in its own frame, lies flat over the hatch while it
// hangs there: centred on the hatch point, facing along the hull's normal, every vertex within
// a few centimetres of the hull. A door file in another frame, or turned, sticks out.
TEST_F(AddonMeshes, DoorHangingOnTheHatchLiesFlatOnTheHull) {
  loadDescent();
  sim::placeRider(*door);
  const VECTOR3 hatch = capsule->attachmentById("ShuteDoor", false)->pos;
  const sim::MeshGroup hull = groupLabelled(staged("Capsule"), meshes::hullLabel);
  const sim::MeshGroup ownFrame = groupLabelled(staged("ShuteDoor"), meshes::doorLabel);
  const sim::MeshGroup onHull = onParent(ownFrame, door->riderFit.offset);

  EXPECT_LE(length(meanOf(onHull) - hatch), onSurface_m);
  EXPECT_LE(distanceToGroup(hatch, hull, {0, 0, 0}), onSurface_m) << "the hatch is on the hull";
  EXPECT_LE(distanceToGroup(hatch, onHull, {0, 0, 0}), onSurface_m) << "the door covers it";
  EXPECT_LE(angleBetween_deg(facing(onHull), hullNormalNear(hull, hatch)), flatOnHull_deg);
  EXPECT_LE(farthestFromHull(onHull, hull), hugsTheHull_m);
  // In its own frame the door lies around its attachment point, near its centre of gravity.
  const VECTOR3 attachPos = door->parentLink()->pos;
  EXPECT_LE(length(meanOf(ownFrame) - attachPos), onSurface_m);
}

// What the capsule itself draws at the hatch is the frame around it and the dark opening, so
// the door is drawn once while it hangs there and the hatch is open once it is gone.
TEST_F(AddonMeshes, CapsuleShowsAnOpenHatchFrameAndTheDoorOnlyOnce) {
  loadDescent();
  constexpr std::size_t hatchSlot = 1;
  ASSERT_GT(capsule->meshes.size(), hatchSlot);
  const sim::MeshSlot& slot = capsule->meshes[hatchSlot];
  ASSERT_NE(slot.mesh, nullptr);
  EXPECT_EQ(slot.mesh->name, "Nerova\\HatchRim");
  for (const sim::MeshSlot& own : capsule->meshes)
    EXPECT_TRUE(own.mesh == nullptr || own.mesh->name != "Nerova\\ShuteDoor") << "drawn twice";

  const VECTOR3 hatch = capsule->attachmentById("ShuteDoor", false)->pos;
  const sim::MeshGroup hull = groupLabelled(staged("Capsule"), meshes::hullLabel);
  const sim::MeshData rim = staged("HatchRim");
  for (const char* label : {meshes::hatchRimLabel, meshes::hatchOpeningLabel}) {
    SCOPED_TRACE(label);
    const sim::MeshGroup placed = shiftedBy(groupLabelled(rim, label), slot.offset);
    EXPECT_LE(length(meanOf(placed) - hatch), onSurface_m);
    EXPECT_LE(farthestFromHull(placed, hull), hugsTheHull_m);
  }
  const sim::MeshGroup opening =
      shiftedBy(groupLabelled(rim, meshes::hatchOpeningLabel), slot.offset);
  EXPECT_LE(angleBetween_deg(facing(opening), hullNormalNear(hull, hatch)), flatOnHull_deg);
}

TEST_F(AddonMeshes, ShieldMeshLiesOnItsAttachmentUnderTheBase) {
  loadDescent();
  sim::placeRider(*shield);
  const auto& offset = shield->riderFit.offset;
  const sim::Attachment* point = shield->parentLink()->mate;
  sim::MeshBounds box;
  const sim::MeshGroup& dish = groupLabelled(staged("ReentryShield"), meshes::shieldLabel);
  for (const sim::MeshVertex& v : dish.vertices) {
    const Eigen::Vector3d p =
        offset.childToParent * Eigen::Vector3d(v.pos.x, v.pos.y, v.pos.z) + offset.pos_parent;
    const VECTOR3 q{p.x(), p.y(), p.z()};
    box = box.empty
              ? sim::MeshBounds{q, q, false}
              : sim::MeshBounds{
                    {std::min(box.min.x, q.x), std::min(box.min.y, q.y), std::min(box.min.z, q.z)},
                    {std::max(box.max.x, q.x), std::max(box.max.y, q.y), std::max(box.max.z, q.z)},
                    false};
  }
  const VECTOR3 centre = (box.min + box.max) * 0.5;
  EXPECT_NEAR(centre.x, point->pos.x, onSurface_m);
  EXPECT_NEAR(centre.y, point->pos.y, onSurface_m);
  EXPECT_NEAR(box.max.z, point->pos.z, onSurface_m);  // its inner face on the attachment
  const double widest = meshes::capsuleProfile()[2].r;
  EXPECT_NEAR((box.max.x - box.min.x) / 2, widest, onSurface_m);
}

struct CanopyCase {
  const char* name;
  double dragArea_m2;
  VECTOR3 designOffset;
  capsule::CanopyAngles (*angles)(const VECTOR3&);
};

std::vector<CanopyCase> canopies() {
  const capsule::DesignPoints& dp = capsule::designPoints;
  return {{"BrakeShute", 9.8, dp.brakeChuteMeshOffset, capsule::brakeCanopyAngles},
          {"MainShute", 100, dp.mainChuteMeshOffset, capsule::mainCanopyAngles}};
}

TEST_F(AddonMeshes, CanopiesHangFromTheirRiserPointWithTheirNominalArea) {
  for (const CanopyCase& c : canopies()) {
    SCOPED_TRACE(c.name);
    const sim::MeshData mesh = staged(c.name);
    double nearest = std::numeric_limits<double>::infinity();
    for (const sim::MeshVertex& v : groupLabelled(mesh, meshes::linesLabel).vertices)
      nearest = std::min(nearest, length(v.pos));
    EXPECT_LE(nearest, onSurface_m);  // the lines meet at the origin
    const sim::MeshGroup& canopy = groupLabelled(mesh, meshes::canopyLabel);
    const double nominal_m2 = c.dragArea_m2 / meshes::canopyDragCoefficient;
    EXPECT_NEAR(meshes::surfaceArea(canopy) / 2, nominal_m2, areaTolerance * nominal_m2);
  }
}

TEST_F(AddonMeshes, CapsulesFirstTurnLaysEachCanopyAlongItsChuteAxis) {
  for (const CanopyCase& c : canopies()) {
    SCOPED_TRACE(c.name);
    sim::MeshData mesh = staged(c.name);
    const VECTOR3 chuteAxis = capsule::canopyAxis(c.designOffset);
    const capsule::CanopyAngles angles = c.angles(chuteAxis);
    MESHGROUP_TRANSFORM turn{};
    turn.P.rotparam.ref = {0, 0, 0};
    turn.P.rotparam.axis = {std::cos(angles.psi), std::sin(angles.psi), 0};
    turn.P.rotparam.angle = static_cast<float>(angles.phi);
    turn.nmesh = 0;
    turn.ngrp = -1;
    turn.transform = MESHGROUP_TRANSFORM::ROTATE;
    const VECTOR3 before = meanOf(groupLabelled(mesh, meshes::canopyLabel));
    ASSERT_TRUE(sim::applyTransform(mesh, turn));
    const VECTOR3 after = meanOf(groupLabelled(mesh, meshes::canopyLabel));
    EXPECT_LE(angleBetween_deg(after, chuteAxis), poseTolerance_deg);
    EXPECT_NEAR(length(after), length(before), 1e-9);  // turned about the riser point
  }
}

// Faces that face outward, as the page and the simulator draw and light them. A group is
// closed when, its vertices welded by position, every edge is shared by one triangle each way.
// A closed group encloses a positive signed volume and every triangle faces out: a point just
// in front of it lies outside the group (an even number of crossings on a ray from it). An
// open group is a two-sided sheet: its second half is its first wound the other way, on
// vertices of opposite normal. In every group the vertex normals lean the way their faces face.
using Triangle = std::array<std::uint32_t, 3>;

struct WeldedKey {
  long x, y, z;
  auto operator<=>(const WeldedKey&) const = default;
};

WeldedKey weldKey(const VECTOR3& p) {
  constexpr double grid_m = 1e-6;
  return {std::lround(p.x / grid_m), std::lround(p.y / grid_m), std::lround(p.z / grid_m)};
}

bool isClosed(const sim::MeshGroup& group) {
  std::map<WeldedKey, int> ids;
  std::vector<int> weld;
  for (const sim::MeshVertex& v : group.vertices)
    weld.push_back(ids.emplace(weldKey(v.pos), static_cast<int>(ids.size())).first->second);
  std::map<std::pair<int, int>, int> directedEdges;
  for (const Triangle& t : group.triangles)
    for (int k = 0; k < 3; ++k) ++directedEdges[{weld[t[k]], weld[t[(k + 1) % 3]]}];
  for (const auto& [edge, count] : directedEdges) {
    const auto reverse = directedEdges.find({edge.second, edge.first});
    if (count != 1 || reverse == directedEdges.end() || reverse->second != 1) return false;
  }
  return !group.triangles.empty();
}

double signedVolume_m3(const sim::MeshGroup& group) {
  double sum = 0;
  for (const Triangle& t : group.triangles) {
    const VECTOR3& a = group.vertices[t[0]].pos;
    sum += dotp(a, meshes::faceNormal(group, t));  // six times the tetrahedron to the origin
  }
  return sum / 6;
}

// Whether the ray from p along d crosses the triangle (Moller-Trumbore, ahead of p only).
bool rayCrosses(const VECTOR3& p, const VECTOR3& d, const VECTOR3& a, const VECTOR3& b,
                const VECTOR3& c) {
  const VECTOR3 e1 = b - a, e2 = c - a, h = crossp(d, e2);
  const double det = dotp(e1, h);
  if (std::fabs(det) < 1e-15) return false;
  const VECTOR3 s = p - a;
  const double u = dotp(s, h) / det;
  if (u < 0 || u > 1) return false;
  const VECTOR3 q = crossp(s, e1);
  const double v = dotp(d, q) / det;
  if (v < 0 || u + v > 1) return false;
  return dotp(e2, q) / det > 0;
}

bool outsideOf(const sim::MeshGroup& group, const VECTOR3& p) {
  const VECTOR3 skew = unit(VECTOR3{0.5377, 0.8614, 0.3183});  // meets no edge head-on
  int crossings = 0;
  for (const Triangle& t : group.triangles)
    crossings += rayCrosses(p, skew, group.vertices[t[0]].pos, group.vertices[t[1]].pos,
                            group.vertices[t[2]].pos);
  return crossings % 2 == 0;
}

VECTOR3 centroidOf(const sim::MeshGroup& group, const Triangle& t) {
  return (group.vertices[t[0]].pos + group.vertices[t[1]].pos + group.vertices[t[2]].pos) *
         (1.0 / 3);
}

int inwardFaces(const sim::MeshGroup& group) {
  constexpr double inFront_m = 1e-4;
  int inward = 0;
  for (const Triangle& t : group.triangles) {
    const VECTOR3 n = meshes::faceNormal(group, t);
    if (length(n) == 0) continue;
    inward += !outsideOf(group, centroidOf(group, t) + unit(n) * inFront_m);
  }
  return inward;
}

int facesAgainstTheirNormals(const sim::MeshGroup& group) {
  int against = 0;
  for (const Triangle& t : group.triangles) {
    const VECTOR3 n = meshes::faceNormal(group, t);
    for (std::uint32_t i : t) against += dotp(n, group.vertices[i].normal) <= 0;
  }
  return against;
}

// Triangles of the second half that are not the first half's, reversed, on opposite normals.
int backCopiesNotReversed(const sim::MeshGroup& group) {
  const std::size_t half = group.triangles.size() / 2;
  int wrong = static_cast<int>(group.triangles.size() % 2);
  for (std::size_t i = 0; i < half; ++i) {
    const Triangle& front = group.triangles[i];
    const Triangle& back = group.triangles[half + i];
    const std::uint32_t order[3] = {0, 2, 1};
    for (int k = 0; k < 3; ++k) {
      const sim::MeshVertex& f = group.vertices[front[order[k]]];
      const sim::MeshVertex& b = group.vertices[back[k]];
      if (length(f.pos - b.pos) > 1e-12 || length(f.normal + b.normal) > 1e-9) {
        ++wrong;
        break;
      }
    }
  }
  return wrong;
}

TEST_F(AddonMeshes, EveryClosedGroupFacesOutwardAndEverySheetIsTwoSided) {
  for (const meshes::AddonMesh& built : meshes::addonMeshes()) {
    const sim::MeshData file = staged(built.name);
    for (const sim::MeshGroup& group : file.groups) {
      SCOPED_TRACE(built.name + " " + group.label);
      EXPECT_EQ(facesAgainstTheirNormals(group), 0);
      if (isClosed(group)) {
        EXPECT_GT(signedVolume_m3(group), 0);
        EXPECT_EQ(inwardFaces(group), 0) << "of " << group.triangles.size();
      } else {
        EXPECT_EQ(backCopiesNotReversed(group), 0) << "of " << group.triangles.size() / 2;
      }
    }
  }
}

// The checks above on small groups that break them: a box turned inside out, a box with one
// face flipped, and a sheet whose back copy is wound like its front.
TEST(MeshFacing, TheChecksCatchAnInsideOutBoxAFlippedFaceAndAOneWaySheet) {
  sim::MeshGroup box;
  meshes::revolve(box, {}, {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, 4);  // a square prism
  meshes::smoothNormals(box);
  ASSERT_TRUE(isClosed(box));
  EXPECT_GT(signedVolume_m3(box), 0);
  EXPECT_EQ(inwardFaces(box), 0);

  sim::MeshGroup insideOut = box;
  for (Triangle& t : insideOut.triangles) std::swap(t[1], t[2]);
  EXPECT_LT(signedVolume_m3(insideOut), 0);
  EXPECT_EQ(inwardFaces(insideOut), static_cast<int>(box.triangles.size()));

  sim::MeshGroup oneFlipped = box;
  std::swap(oneFlipped.triangles[3][1], oneFlipped.triangles[3][2]);
  EXPECT_FALSE(isClosed(oneFlipped)) << "its edges no longer pair up";
  EXPECT_EQ(inwardFaces(oneFlipped), 1);
  EXPECT_GT(facesAgainstTheirNormals(oneFlipped), 0);

  sim::MeshGroup sheet;
  meshes::strip(sheet, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0.1);
  meshes::makeTwoSided(sheet);
  EXPECT_EQ(backCopiesNotReversed(sheet), 0);
  sim::MeshGroup oneWay = sheet;
  const std::size_t half = oneWay.triangles.size() / 2;
  for (std::size_t i = half; i < oneWay.triangles.size(); ++i)
    std::swap(oneWay.triangles[i][1], oneWay.triangles[i][2]);
  EXPECT_EQ(backCopiesNotReversed(oneWay), static_cast<int>(half));
}

}  // namespace
