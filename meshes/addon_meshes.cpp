#include "meshes/addon_meshes.h"

#include <cmath>
#include <numbers>

#include "capsule/canopy.h"
#include "capsule/design_points.h"
#include "shell/shell_config.h"
#include "sim/runtime/mesh_transform.h"

namespace meshes {
namespace {

using capsule::designPoints;

constexpr int bodySegments = 36;  // every 10 degrees: a vertex at each touchdown azimuth
constexpr int doorSegments = 24;
constexpr double baseEdgeInset_m = 0.02;   // the base's rounded edge, below the widest ring
constexpr double baseEdgeHeight_m = 0.05;  // height of the widest ring's start
// Radii between the touchdown ring and the hatch, and above the hatch, as fractions of the
// way from one to the other: a bell narrowing faster toward the top.
constexpr double shoulderHeight_m = 0.3, shoulderRadiusLoss_m = 0.04;
constexpr double topRimRadius_m = 0.40;  // where the flat top begins

constexpr double shieldThicknessCentre_m = 0.12;  // the dish's depth below its attachment
constexpr double shieldThicknessRim_m = 0.03;
constexpr double shieldRimOverhang_m = 0.0;  // the shield's rim is the base's widest radius

constexpr double doorRadius_m = 0.22;
constexpr double doorProud_m = 0.015;  // outer face above the hull surface
constexpr double doorInset_m = 0.005;  // inner face below it
constexpr double hatchRimWidth_m = 0.035;
constexpr double hatchRimProud_m = 0.022;      // the frame stands above the door's face
constexpr double hatchOpeningProud_m = 0.003;  // under the door's outer face while it is on

constexpr double ventRadiusFraction = 0.1;  // vent radius over canopy radius
constexpr double lineLengthFactor = 1.0;    // line length over the nominal diameter
constexpr double lineWidth_m = 0.03;
constexpr int brakeGores = 24;
constexpr int mainGores = 36;
constexpr int canopyLatitudes = 8;

sim::MeshMaterial material(const std::string& name, sim::MeshColour diffuse,
                           double specularPower = 0) {
  sim::MeshMaterial m;
  m.name = name;
  m.diffuse = diffuse;
  m.ambient = diffuse;
  m.specular = {0.1, 0.1, 0.1, 1};
  m.specularPower = specularPower;
  m.emissive = {0, 0, 0, 1};
  return m;
}

sim::MeshGroup labelled(const char* label, int material) {
  sim::MeshGroup group;
  group.label = label;
  group.material = material;
  return group;
}

double radialOf(const VECTOR3& designPoint) {
  return std::hypot(designPoint.x, designPoint.y);
}

// The design frame as a local frame of the capsule's vessel frame.
LocalFrame capsuleFrame() {
  return {capsule::toVesselFrame({0, 0, 0}), {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
}

sim::MeshData capsuleMesh() {
  sim::MeshGroup hull = labelled(hullLabel, 1);
  revolve(hull, capsuleFrame(), capsuleProfile(), bodySegments);
  smoothNormals(hull);
  sim::MeshData mesh;
  mesh.groups.push_back(std::move(hull));
  mesh.materials.push_back(material("hull", {0.62, 0.64, 0.60, 1}, 20));
  return mesh;
}

// The outward normal of the hull at the height of a profile point, from its neighbours.
VECTOR3 hullNormalAt(const std::vector<ProfilePoint>& profile, std::size_t i, double azimuth) {
  const double dz = profile[i + 1].z - profile[i - 1].z;
  const double dr = profile[i + 1].r - profile[i - 1].r;
  return unit(VECTOR3{dz * std::cos(azimuth), dz * std::sin(azimuth), -dr});
}

// The hatch as the capsule's vessel frame sees it: the hatch point on the hull and a frame
// whose axis is the hull's outward normal there.
LocalFrame hatchFrame() {
  const VECTOR3& hatch = designPoints.hatchPoint;
  const std::vector<ProfilePoint> profile = capsuleProfile();
  std::size_t hatchRing = 1;
  while (profile[hatchRing].z != hatch.z) ++hatchRing;
  const VECTOR3 normal = hullNormalAt(profile, hatchRing, std::atan2(hatch.y, hatch.x));
  return frameAlong(capsule::toVesselFrame(hatch), normal);
}

// A frame moved by `shift` (vessel frame to mesh frame: mesh = vessel - shift).
LocalFrame shifted(LocalFrame frame, const VECTOR3& shift) {
  frame.origin = frame.origin - shift;
  return frame;
}

// The orthonormal frame of an attachment point: its direction, its rotation vector made
// perpendicular to it, and their cross product, as the host forms it.
struct PointFrame {
  VECTOR3 d, r, c;
};

PointFrame pointFrame(const VECTOR3& dir, const VECTOR3& rot) {
  const VECTOR3 d = unit(dir);
  const VECTOR3 r = unit(rot - d * dotp(rot, d));
  return {d, r, crossp(d, r)};
}

// The door vessel's frame seen from the capsule's while it hangs on the hatch: the host turns
// the door's attachment direction against the hatch's and its rotation vector along the
// hatch's, and puts the door's attachment point on the hatch point.
struct DoorOnHatch {
  VECTOR3 origin;  // the door's centre of gravity, capsule vessel frame
  PointFrame hatch, door;
  // Capsule vessel frame to door frame, for a point and for a direction.
  VECTOR3 directionInDoor(const VECTOR3& v) const {
    const double a = dotp(v, hatch.d) * -1, b = dotp(v, hatch.r), c = dotp(v, hatch.c) * -1;
    return door.d * a + door.r * b + door.c * c;
  }
  VECTOR3 pointInDoor(const VECTOR3& p) const { return directionInDoor(p - origin); }
};

DoorOnHatch doorOnHatch() {
  const shell::ShellConfig& door = shell::shuteDoorConfig;
  DoorOnHatch on;
  on.hatch = pointFrame(designPoints.doorAttachDir, designPoints.doorAttachRot);
  on.door = pointFrame(door.attachDir, door.attachRot);
  // The door's axes (d, r, c) lie along the hatch's (-d, r, -c), since -d x r = -(d x r).
  const VECTOR3 attach = door.attachPos;
  const VECTOR3 attachInCapsule = on.hatch.d * -dotp(attach, on.door.d) +
                                  on.hatch.r * dotp(attach, on.door.r) +
                                  on.hatch.c * -dotp(attach, on.door.c);
  on.origin = capsule::toVesselFrame(designPoints.hatchPoint) - attachInCapsule;
  return on;
}

// Takes a group built in the capsule's vessel frame into the door vessel's frame.
void intoDoorFrame(sim::MeshGroup& group) {
  const DoorOnHatch on = doorOnHatch();
  for (sim::MeshVertex& v : group.vertices) {
    v.pos = on.pointInDoor(v.pos);
    v.normal = on.directionInDoor(v.normal);
  }
}

// The door: a flat disc standing slightly proud of the hull over the hatch, in the door
// vessel's own frame (origin at its centre of gravity), where the door vessel draws it.
sim::MeshData doorMesh() {
  sim::MeshGroup door = labelled(doorLabel, 1);
  revolve(door, hatchFrame(),
          {{-doorInset_m, 0},
           {-doorInset_m, doorRadius_m},
           {doorProud_m, doorRadius_m},
           {doorProud_m, 0}},
          doorSegments);
  smoothNormals(door);
  intoDoorFrame(door);
  sim::MeshData mesh;
  mesh.groups.push_back(std::move(door));
  mesh.materials.push_back(material("door", {0.45, 0.47, 0.46, 1}, 10));
  return mesh;
}

// What the capsule itself shows at its hatch, door or no door: the frame around the opening
// and the dark opening, a thin disc under the door's outer face. Origin at the capsule's door
// mesh offset.
sim::MeshData hatchRimMesh() {
  const LocalFrame frame =
      shifted(hatchFrame(), capsule::toVesselFrame(designPoints.doorMeshOffset));
  const double outer_m = doorRadius_m + hatchRimWidth_m;
  sim::MeshGroup rim = labelled(hatchRimLabel, 1);
  revolve(rim, frame,
          {{-doorInset_m, doorRadius_m},
           {-doorInset_m, outer_m},
           {hatchRimProud_m, outer_m},
           {hatchRimProud_m, doorRadius_m},
           {-doorInset_m, doorRadius_m}},
          doorSegments);
  smoothNormals(rim);
  sim::MeshGroup opening = labelled(hatchOpeningLabel, 2);
  revolve(opening, frame,
          {{-doorInset_m, 0},
           {-doorInset_m, doorRadius_m},
           {hatchOpeningProud_m, doorRadius_m},
           {hatchOpeningProud_m, 0}},
          doorSegments);
  smoothNormals(opening);
  sim::MeshData mesh;
  mesh.groups.push_back(std::move(rim));
  mesh.groups.push_back(std::move(opening));
  mesh.materials.push_back(material("hatch_rim", {0.50, 0.52, 0.50, 1}, 10));
  mesh.materials.push_back(material("hatch_opening", {0.04, 0.04, 0.05, 1}));
  return mesh;
}

sim::MeshData shieldMesh() {
  // The shield hangs with its frame's axes along the capsule's, its attachment point on the
  // capsule's shield attachment point: a design point d lies at d - shieldAttachPoint +
  // attachPos in the shield's frame.
  const VECTOR3 origin = shell::reentryShieldConfig.attachPos - designPoints.shieldAttachPoint;
  const LocalFrame frame{origin, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const double rim = capsuleProfile()[1].r + baseEdgeInset_m + shieldRimOverhang_m;
  sim::MeshGroup shield = labelled(shieldLabel, 1);
  revolve(shield, frame,
          {{-shieldThicknessCentre_m, 0},
           {-shieldThicknessCentre_m + 0.03, rim * 0.5},
           {-shieldThicknessRim_m, rim},
           {0, rim},
           {0, 0}},
          bodySegments);
  smoothNormals(shield);
  sim::MeshData mesh;
  mesh.groups.push_back(std::move(shield));
  mesh.materials.push_back(material("heat_shield", {0.22, 0.16, 0.11, 1}));
  return mesh;
}

// The first turn the capsule asks for: from a stored tilt of 0 to its tilt, as a float.
VECTOR3 undoFirstTurn(const VECTOR3& chuteAxis, const capsule::CanopyAngles& angles) {
  const VECTOR3 turnAxis{std::cos(angles.psi), std::sin(angles.psi), 0};
  const double angle = static_cast<float>(angles.phi);
  return unit(sim::turned(chuteAxis, turnAxis, -angle));
}

// A hemispherical canopy with a vent at its crown and one line per gore from the riser point
// (the mesh origin) to the skirt, whose nominal area (the cloth without the vent) is
// nominalArea_m2, lying along `axis`.
sim::MeshData canopyMesh(double nominalArea_m2, const VECTOR3& axis, int gores,
                         sim::MeshColour colour) {
  const double ventAngle = std::asin(ventRadiusFraction);
  const double radius = std::sqrt(nominalArea_m2 / (2 * std::numbers::pi * std::cos(ventAngle)));
  const double nominalDiameter = std::sqrt(4 * nominalArea_m2 / std::numbers::pi);
  const double lineLength = lineLengthFactor * nominalDiameter;
  const double skirtHeight = std::sqrt(lineLength * lineLength - radius * radius);
  const LocalFrame frame = frameAlong({0, 0, 0}, axis);

  std::vector<ProfilePoint> dome;
  for (int i = 0; i <= canopyLatitudes; ++i) {
    const double polar = std::numbers::pi / 2 - (std::numbers::pi / 2 - ventAngle) * i /
                                                    canopyLatitudes;  // from the skirt up
    dome.push_back({skirtHeight + radius * std::cos(polar), radius * std::sin(polar)});
  }
  sim::MeshGroup canopy = labelled(canopyLabel, 1);
  revolve(canopy, frame, dome, gores);
  makeTwoSided(canopy);

  sim::MeshGroup lines = labelled(linesLabel, 2);
  for (int k = 0; k < gores; ++k) {
    const double azimuth = 2 * std::numbers::pi * k / gores;
    const VECTOR3 skirt =
        frame.toMesh(radius * std::cos(azimuth), radius * std::sin(azimuth), skirtHeight);
    const VECTOR3 across = frame.e1 * -std::sin(azimuth) + frame.e2 * std::cos(azimuth);
    strip(lines, {0, 0, 0}, skirt, across, lineWidth_m);
  }
  makeTwoSided(lines);

  sim::MeshData mesh;
  mesh.groups.push_back(std::move(canopy));
  mesh.groups.push_back(std::move(lines));
  mesh.materials.push_back(material("canopy", colour));
  mesh.materials.push_back(material("lines", {0.9, 0.9, 0.85, 1}));
  return mesh;
}

}  // namespace

std::vector<ProfilePoint> capsuleProfile() {
  const VECTOR3& touchdown = designPoints.touchdownPoint1;
  const VECTOR3& hatch = designPoints.hatchPoint;
  const double base = designPoints.shieldAttachPoint.z;
  const double top = designPoints.doorMeshOffset.z;
  const double widest = radialOf(touchdown);
  const double hatchRadius = radialOf(hatch);
  // Between the shoulder and the hatch, and between the hatch and the top rim, the radius
  // falls along straight lines through these points.
  const double shoulderZ = touchdown.z + shoulderHeight_m;
  const double midZ = (shoulderZ + hatch.z) / 2;
  const double midR = (widest - shoulderRadiusLoss_m + hatchRadius) / 2 + 0.03;
  const double upperZ = (hatch.z + top) / 2 + 0.05;
  const double upperR = (hatchRadius + topRimRadius_m) / 2 + 0.01;
  return {{base, 0},
          {base, widest - baseEdgeInset_m},
          {base + baseEdgeHeight_m, widest},
          {touchdown.z, widest},
          {shoulderZ, widest - shoulderRadiusLoss_m},
          {midZ, midR},
          {hatch.z, hatchRadius},
          {upperZ, upperR},
          {top, topRimRadius_m},
          {top, 0}};
}

double brakeChuteDragArea_m2() {
  return capsule::brakeChuteDragScale * capsule::chuteBaseDrag * capsule::brakeChuteDragFactor;
}

double mainChuteDragArea_m2() {
  return capsule::chuteBaseDrag * capsule::mainChuteDragFactor;
}

VECTOR3 brakeCanopyFileAxis() {
  const VECTOR3 axis = capsule::canopyAxis(designPoints.brakeChuteMeshOffset);
  return undoFirstTurn(axis, capsule::brakeCanopyAngles(axis));
}

VECTOR3 mainCanopyFileAxis() {
  const VECTOR3 axis = capsule::canopyAxis(designPoints.mainChuteMeshOffset);
  return undoFirstTurn(axis, capsule::mainCanopyAngles(axis));
}

std::vector<AddonMesh> addonMeshes() {
  return {
      {"Capsule", capsuleMesh()},
      {"ShuteDoor", doorMesh()},
      {"HatchRim", hatchRimMesh()},
      {"ReentryShield", shieldMesh()},
      {"BrakeShute", canopyMesh(brakeChuteDragArea_m2() / canopyDragCoefficient,
                                brakeCanopyFileAxis(), brakeGores, {0.95, 0.45, 0.10, 1})},
      {"MainShute", canopyMesh(mainChuteDragArea_m2() / canopyDragCoefficient, mainCanopyFileAxis(),
                               mainGores, {0.95, 0.60, 0.15, 1})},
  };
}

}  // namespace meshes
