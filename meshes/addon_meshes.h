// The add-on's six meshes, built from the capsule's design table, its chute constants and the
// shells' attachment points, so that what is drawn cannot drift from what flies:
//   Capsule        the bell-shaped body, a body of revolution about the design axis; vessel frame
//   HatchRim       the hatch's frame and its dark opening, what the capsule shows at the hatch;
//                  origin at the capsule's door mesh offset
//   ShuteDoor      the hatch door, drawn by the door vessel; its frame (origin at its centre of
//                  gravity), over the hatch while it hangs there
//   ReentryShield  the heat shield; the shield vessel's frame, its inner face on its attachment
//   BrakeShute     the brake canopy and its lines; origin at the riser point
//   MainShute      the main canopy and its lines; origin at the riser point
// Each canopy lies in its file so that the capsule's first turn of it lays the canopy's axis,
// from the riser point to the canopy's centre, along the chute axis from the centre of gravity
// through the riser point. Every function needs capsule::initDesignPoints() to have run.
#pragma once

#include <string>
#include <vector>

#include "host/vector3.h"
#include "meshes/mesh_builder.h"
#include "sim/runtime/mesh_file.h"

namespace meshes {

// Drag coefficient of a canopy on its nominal area: nominal area = drag area / this.
inline constexpr double canopyDragCoefficient = 0.8;

// Group labels.
inline constexpr char hullLabel[] = "Hull";
inline constexpr char doorLabel[] = "Door";
inline constexpr char hatchRimLabel[] = "HatchRim";
inline constexpr char hatchOpeningLabel[] = "HatchOpening";
inline constexpr char shieldLabel[] = "Shield";
inline constexpr char canopyLabel[] = "Canopy";
inline constexpr char linesLabel[] = "Lines";

struct AddonMesh {
  std::string name;  // the file is Meshes/Nerova/<name>.msh
  sim::MeshData mesh;
};

std::vector<AddonMesh> addonMeshes();

// The capsule's outline in the design frame: height above the shield attachment and radius
// from the axis, from the base centre to the top centre.
std::vector<ProfilePoint> capsuleProfile();

// Subsonic drag area (m^2) of each chute, and the canopy's nominal area from it.
double brakeChuteDragArea_m2();
double mainChuteDragArea_m2();

// The canopy's axis as its file holds it (unit, mesh frame): the capsule's first turn, undone,
// applied to the chute axis.
VECTOR3 brakeCanopyFileAxis();
VECTOR3 mainCanopyFileAxis();

}  // namespace meshes
