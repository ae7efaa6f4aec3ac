// The descent capsule: the host's view of one capsule and all of its per-capsule state.
//
// Ownership: the host owns the object between ovcInit and ovcExit. Every handle held here
// belongs to the host and is never released by the capsule. The host keeps the addresses of
// brakeChuteDrag and mainChuteDrag for the vessel's life, so the object is never copied or
// moved.
#pragma once

#include "capsule/descent_sequence.h"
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

  // Whenever the host writes a scenario: the host's own lines first (the base callback), then
  // the capsule's 18 keys in table order with the host's typed writers. The host owns scn.
  void clbkSaveState(FILEHANDLE scn) override;
  // Once for a capsule from a scenario, after clbkSetClassCaps and before the first step.
  // Tests every line against all 18 keys (letter case ignored, over each key's length), scans
  // the value of each match into its field (a mesh name is cut to 254 characters), and hands
  // every line on to ParseScenarioLineEx with status, the host's record, unchanged. Then loads
  // the four mesh templates and adds the body, door and shown canopy meshes; meshCount ends at
  // 1. The lines and status belong to the host; the mesh handles too, and are never released.
  void clbkLoadStateEx(FILEHANDLE scn, void* status) override;

  // Once, after every vessel of the scenario exists (and after clbkLoadStateEx for a capsule
  // from a scenario), before the host integrates the first step: sets both chute drag fields
  // to what clbkPostStep's formula gives for the chutes' state at this moment (0 for a chute
  // that is not out), so that no stowed chute pulls in the first step. Turns no canopy and
  // runs no sequencer.
  void clbkPostCreation() override;

  // Every step, after the host's state update: sets both chute drag factors and turns the
  // canopies of the chutes that are out, then runs updateDescentSequence as its last act. The
  // three arguments are not used.
  void clbkPostStep(double simt, double simdt, double mjd) override;
  // When the host makes a visual of the capsule. A visual with refcount 1 or less becomes the
  // capsule's own (visual, visualActive 1); one with a higher count is left alone. The handle
  // stays the host's. A new visual shows every mesh in its file's pose, so its canopies count
  // as unturned and the next step turns them by their whole tilt; the stored angles, which a
  // save writes, stay as they are.
  void clbkVisualCreated(VISHANDLE vis, int refcount) override;
  // When the host drops a visual: forgets it (visual null, visualActive 0) when it is the one
  // held, otherwise does nothing. refcount is not consulted.
  void clbkVisualDestroyed(VISHANDLE vis, int refcount) override;
  // Every frame, with the host's keyboard state: J held throws off the door, O held drops the
  // heat shield, on every call while held. Always returns 0, so the host still sees the keys.
  int clbkConsumeDirectKey(char* kstate) override;
  // On each key event: the release of S cuts the brake chute away, the release of A the main
  // chute. Returns 1 for those two releases, whether or not the chute was out; 0 otherwise.
  // kstate is not consulted.
  int clbkConsumeBufferedKey(DWORD key, bool down, char* kstate) override;

  // Applies one descent event when its guard holds the capsule's flags; otherwise, and for a
  // value that names no event, does nothing. Host results are not examined.
  void triggerEvent(DescentEvent event);
  // The altitude sequencer: reads the altitude once and requests the events of every band at
  // or below it (door and brake chute at 10000 m, brake release and main chute at 4000 m, heat
  // shield at 20 m, main release and engines at 4 m). Keeps no state of its own.
  void updateDescentSequence();
  // Store a canopy's new angles, then, with a visual, refill canopyTransform to turn the mesh
  // meshIndex by the change of phi about (cos psi, sin psi, 0), and hand it to the host while
  // visualActive is set. Called from clbkPostStep only.
  void rotateBrakeCanopy(double psi, double phi, int meshIndex);
  void rotateMainCanopy(double psi, double phi, int meshIndex);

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
  // The tilt by which each canopy mesh of the current visual has been turned so far (rad): 0
  // for a fresh visual, whatever the stored angles say.
  double brakeCanopyShownPhi = 0;
  double mainCanopyShownPhi = 0;
};

}  // namespace capsule
