// The generated meshes against what the plug-ins declare: the staged files as the generator
// built them, the touchdown points on the hull, the door over the hatch, the shield on its
// attachment, the canopies' origins, sizes and the pose the capsule's first turn gives them.
#include "meshes/addon_meshes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "capsule/canopy.h"
#include "capsule/design_points.h"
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

TEST_F(AddonMeshes, DoorMeshSitsOverTheHatch) {
  loadDescent();
  const sim::Attachment* hatch = capsule->attachmentById("ShuteDoor", false);
  ASSERT_NE(hatch, nullptr);
  constexpr std::size_t doorSlot = 1;
  ASSERT_GT(capsule->meshes.size(), doorSlot);
  const VECTOR3 placed = capsule->meshes[doorSlot].offset;
  const sim::MeshGroup& doorGroup = groupLabelled(staged("ShuteDoor"), meshes::doorLabel);
  EXPECT_LE(length(meanOf(doorGroup) + placed - hatch->pos), onSurface_m);
  // It covers the hatch: the hull's surface point under the hatch lies inside the door.
  const sim::MeshGroup& hull = groupLabelled(staged("Capsule"), meshes::hullLabel);
  EXPECT_LE(distanceToGroup(hatch->pos, hull, {0, 0, 0}), onSurface_m);
  EXPECT_LE(distanceToGroup(hatch->pos, doorGroup, placed), onSurface_m);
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

}  // namespace
