// The descent capsule: the host's view of one capsule and all of its per-capsule state.
//
// Ownership: the host owns the object between ovcInit and ovcExit. Every handle held here
// belongs to the host and is never released by the capsule. The host keeps the addresses of
// brakeChuteDrag and mainChuteDrag for the vessel's life, so the object is never copied or
// moved.
#pragma once

#include "host/handles.h"
#include "host/records.h"
#include "host/vector3.h"
#include "host/vessel.h"

namespace capsule {

// Mesh template slots.
enum MeshSlot { bodyMesh = 0, doorMesh = 1, mainCanopyMesh = 2, brakeCanopyMesh = 3 };

inline constexpr int meshNameSize = 255;  // bytes per mesh name, terminator included

class CapsuleVessel final : public VESSEL2 {
 public:
  CapsuleVessel(OBJHANDLE hVessel, int flightModel);
  CapsuleVessel(const CapsuleVessel&) = delete;
  CapsuleVessel& operator=(const CapsuleVessel&) = delete;

  // Once, right after ovcInit and before any scenario state: describes the capsule to the host
  // and creates its attachments, tank, landing engines with their exhaust streams, airfoil and
  // chute drag elements, storing every handle as returned. Sets thrusterDirections, and both
  // chute drag fields to 0.1, whose addresses the host keeps from here on. cfg is not read.
  void clbkSetClassCaps(FILEHANDLE cfg) override;

  // Flags are 0 (no) or non-zero (yes); angles are in radians.
  VISHANDLE visual = nullptr;
  MESHHANDLE meshTemplates[4] = {};  // see MeshSlot
  ATTACHMENTHANDLE attachShield = nullptr;
  ATTACHMENTHANDLE attachDoor = nullptr;
  THRUSTER_HANDLE landingThrusters[4] = {};
  PROPELLANT_HANDLE propellant = nullptr;
  PARTICLESTREAMSPEC exhaustSpec;
  AIRFOILHANDLE airfoil = nullptr;
  MESHGROUP_TRANSFORM canopyTransform;
  char meshNames[4][meshNameSize] = {};  // see MeshSlot
  int visualActive = 0;
  int meshCount = 0;
  int doorJettisoned = 0;
  int brakeChuteDeployed = 0;
  int brakeChuteReleased = 0;
  int brakeChuteMeshIndex = -1;
  int mainChuteDeployed = 0;
  int mainChuteReleased = 0;
  int mainChuteMeshIndex = -1;
  int separated = 1;
  double brakeChuteDrag = 0;
  double mainChuteDrag = 0;
  double brakeChutePhi = 0;
  double brakeChutePsi = 0;
  double mainChutePhi = 0;
  double mainChutePsi = 0;
  VECTOR3 thrusterDirections[4] = {};
  VECTOR3 brakeChuteAxis = {};
  VECTOR3 mainChuteAxis = {};
};

}  // namespace capsule
