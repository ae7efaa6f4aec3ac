// The descent sequence: the seven events with their guards, the altitude sequencer, the four
// descent keys and the tracking of the capsule's visual.
#include "capsule/descent_sequence.h"

#include "capsule/capsule_vessel.h"
#include "capsule/design_points.h"

namespace capsule {
namespace {

constexpr double separationSpeed_m_s = 10.0;  // door and heat shield alike
constexpr double landingEngineLevel = 1.0;    // full thrust

// Each band's events run when the altitude is not above its threshold.
constexpr double doorAndBrakeChuteAltitude_m = 10000;
constexpr double mainChuteAltitude_m = 4000;  // also where the brake chute is cut away
constexpr double shieldAltitude_m = 20;
constexpr double landingAltitude_m = 4;  // main chute cut away, engines fired

// Key codes, in the host's scan-code numbering.
constexpr DWORD keyJ = 0x24;  // held: throw off the door
constexpr DWORD keyO = 0x18;  // held: drop the heat shield
constexpr DWORD keyS = 0x1F;  // released: cut the brake chute away
constexpr DWORD keyA = 0x1E;  // released: cut the main chute away
constexpr unsigned char keyHeldBit = 0x80;

constexpr bool keepAnimations = false;  // DelMesh's retain_anim

// One chute's fields of the record, with the design point its canopy mesh hangs from.
struct Chute {
  int& deployed;
  int& released;
  int& meshIndex;
  MESHHANDLE meshTemplate;
  const VECTOR3& designOffset;
};

Chute brakeChute(CapsuleVessel& c) {
  return {c.brakeChuteDeployed, c.brakeChuteReleased, c.brakeChuteMeshIndex,
          c.meshTemplates[brakeCanopyMesh], designPoints.brakeChuteMeshOffset};
}

Chute mainChute(CapsuleVessel& c) {
  return {c.mainChuteDeployed, c.mainChuteReleased, c.mainChuteMeshIndex,
          c.meshTemplates[mainCanopyMesh], designPoints.mainChuteMeshOffset};
}

// The scenario load sets meshCount to 1, whatever the file said; only a capsule that was
// never loaded keeps its 0.
bool wasLoaded(const CapsuleVessel& c) {
  return c.meshCount != 0;
}

bool stowed(const Chute& chute) {
  return chute.deployed == 0 && chute.released == 0;
}

bool out(const Chute& chute) {
  return chute.deployed != 0 && chute.released == 0;
}

// Adds the canopy mesh at its design point in the vessel frame, the offset computed afresh
// from the fixed design values, and marks the chute deployed.
//
// A capsule that never had its scenario state loaded (meshCount still 0 from construction)
// has no mesh templates. Its chutes then deploy without a mesh: the index field keeps its
// value (-1 from construction), and the drag, the canopy turn (which the host refuses for
// index -1) and the later release run as for any other deployment. A loaded capsule adds its
// template even when it is null, a mesh the host could not load: the host gives it a slot.
void deploy(CapsuleVessel& c, const Chute& chute) {
  const VECTOR3 offset = toVesselFrame(chute.designOffset);
  if (wasLoaded(c)) chute.meshIndex = static_cast<int>(c.AddMesh(chute.meshTemplate, &offset));
  chute.deployed = 1;
}

// Marks the chute released and removes its canopy mesh; the index field keeps its value.
void release(CapsuleVessel& c, const Chute& chute) {
  chute.deployed = 0;
  chute.released = 1;
  c.DelMesh(static_cast<UINT>(chute.meshIndex), keepAnimations);
}

void jettisonDoor(CapsuleVessel& c) {
  c.DetachChild(c.attachDoor, separationSpeed_m_s);
  c.doorJettisoned = 1;  // whether or not a door was still attached
}

void jettisonShield(CapsuleVessel& c) {
  c.DetachChild(c.attachShield, separationSpeed_m_s);
}

void fireLandingEngines(CapsuleVessel& c) {
  for (THRUSTER_HANDLE engine : c.landingThrusters) c.SetThrusterLevel(engine, landingEngineLevel);
}

void deployBrakeChute(CapsuleVessel& c) {
  const Chute chute = brakeChute(c);
  if (c.doorJettisoned != 0 && stowed(chute)) deploy(c, chute);
}

void releaseBrakeChute(CapsuleVessel& c) {
  const Chute chute = brakeChute(c);
  if (out(chute)) release(c, chute);
}

void deployMainChute(CapsuleVessel& c) {
  const Chute chute = mainChute(c);
  if (c.doorJettisoned != 0 && c.brakeChuteReleased != 0 && stowed(chute)) deploy(c, chute);
}

void releaseMainChute(CapsuleVessel& c) {
  const Chute chute = mainChute(c);
  if (out(chute)) release(c, chute);
}

bool held(const char* kstate, DWORD key) {
  return (static_cast<unsigned char>(kstate[key]) & keyHeldBit) != 0;
}

}  // namespace

void CapsuleVessel::triggerEvent(DescentEvent event) {
  switch (event) {
    case DescentEvent::JettisonDoor:
      jettisonDoor(*this);
      break;
    case DescentEvent::JettisonShield:
      jettisonShield(*this);
      break;
    case DescentEvent::FireLandingEngines:
      fireLandingEngines(*this);
      break;
    case DescentEvent::DeployBrakeChute:
      deployBrakeChute(*this);
      break;
    case DescentEvent::ReleaseBrakeChute:
      releaseBrakeChute(*this);
      break;
    case DescentEvent::DeployMainChute:
      deployMainChute(*this);
      break;
    case DescentEvent::ReleaseMainChute:
      releaseMainChute(*this);
      break;
    default:  // names no event
      break;
  }
}

// "Not above" rather than "at or below": an altitude that is not a number runs every band.
void CapsuleVessel::updateDescentSequence() {
  const double altitude_m = GetAltitude();
  if (!(altitude_m > doorAndBrakeChuteAltitude_m)) {
    triggerEvent(DescentEvent::JettisonDoor);
    triggerEvent(DescentEvent::DeployBrakeChute);
  }
  if (!(altitude_m > mainChuteAltitude_m)) {
    triggerEvent(DescentEvent::ReleaseBrakeChute);
    triggerEvent(DescentEvent::DeployMainChute);
  }
  if (!(altitude_m > shieldAltitude_m)) triggerEvent(DescentEvent::JettisonShield);
  if (!(altitude_m > landingAltitude_m)) {
    triggerEvent(DescentEvent::ReleaseMainChute);
    triggerEvent(DescentEvent::FireLandingEngines);
  }
}

int CapsuleVessel::clbkConsumeDirectKey(char* kstate) {
  if (held(kstate, keyJ)) triggerEvent(DescentEvent::JettisonDoor);
  if (held(kstate, keyO)) triggerEvent(DescentEvent::JettisonShield);
  return 0;
}

int CapsuleVessel::clbkConsumeBufferedKey(DWORD key, bool down, char* /*kstate*/) {
  if (down) return 0;  // the chute keys act on release only
  if (key == keyS) {
    triggerEvent(DescentEvent::ReleaseBrakeChute);
    return 1;
  }
  if (key == keyA) {
    triggerEvent(DescentEvent::ReleaseMainChute);
    return 1;
  }
  return 0;
}

void CapsuleVessel::clbkVisualCreated(VISHANDLE vis, int refcount) {
  if (refcount > 1) return;  // a further user of a visual, not the capsule's own
  visual = vis;
  visualActive = 1;
  brakeCanopyShownPhi = 0;
  mainCanopyShownPhi = 0;
}

void CapsuleVessel::clbkVisualDestroyed(VISHANDLE vis, int /*refcount*/) {
  if (vis != visual) return;
  visual = nullptr;
  visualActive = 0;
}

}  // namespace capsule
