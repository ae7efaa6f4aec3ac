// The capsule's design geometry: every point of the capsule that the host must know, in the
// design frame (origin at the heat-shield attachment, +z from the heat shield toward the
// hatch), metres. Filled once at module load and read-only afterwards; shared by every capsule.
#pragma once

#include "host/vector3.h"

namespace capsule {

struct DesignPoints {
  VECTOR3 cgOffset;  // centre of gravity: the origin of the vessel frame
  VECTOR3 touchdownPoint1;
  VECTOR3 touchdownPoint2;
  VECTOR3 touchdownPoint3;
  VECTOR3 shieldAttachPoint;
  VECTOR3 shieldAttachDir;  // direction
  VECTOR3 shieldAttachRot;  // direction
  VECTOR3 hatchPoint;       // door attachment and brake-chute drag reference
  VECTOR3 doorAttachDir;    // direction
  VECTOR3 doorAttachRot;    // direction
  VECTOR3 thrusterPositions[4];
  VECTOR3 airfoilReference;
  VECTOR3 doorMeshOffset;
  VECTOR3 mainChuteMeshOffset;  // also the main-chute drag reference
  VECTOR3 brakeChuteMeshOffset;
};

// The process-wide table. Valid once initDesignPoints has run.
extern const DesignPoints& designPoints;

// Computes the table from the degree factor; called once at module load.
void initDesignPoints();

// A design point as the host sees it: design point minus the centre of gravity, computed
// into a new vector at each use. Directions need no conversion.
inline VECTOR3 toVesselFrame(const VECTOR3& designPoint) {
  return designPoint - designPoints.cgOffset;
}

}  // namespace capsule
