// The chutes' work in every step: the drag factors that the host reads through the fields'
// addresses, and the turn that points each canopy mesh from the centre of gravity out along
// its axis. Then the descent sequencer. The drag factors are also set once before the first
// step.
#include "capsule/canopy.h"

#include <cmath>

#include "capsule/capsule_vessel.h"
#include "capsule/design_points.h"
#include "host/oapi.h"
#include "module/module_frame.h"

namespace capsule {
namespace {

// Wave-drag profile of both chutes: onset, peak start and peak end Mach numbers, peak value.
constexpr double waveDragOnsetMach = 0.8;
constexpr double waveDragPeakMach = 0.98;
constexpr double waveDragPeakEndMach = 1.314;
constexpr double waveDragPeak = 0.28;
constexpr double stowedChuteDrag = 0.0;

constexpr double halfPi = module::pi / 2;

constexpr int wholeMesh = -1;  // group index

double waveDrag(const CapsuleVessel& c) {
  const double mach = c.GetMachNumber();
  return oapiGetWaveDrag(mach, waveDragOnsetMach, waveDragPeakMach, waveDragPeakEndMach,
                         waveDragPeak);
}

// The axis as elevation above the x-y plane and azimuth from +y toward +x, both rad.
struct AxisAngles {
  double elevation;
  double azimuth;
};

AxisAngles anglesOf(const VECTOR3& axis) {
  const double elevation = std::asin(axis.z);
  const double c = std::cos(elevation);
  return {elevation, std::atan2(axis.x / c, axis.y / c)};
}

// Each chute's drag factor for its state and the current Mach number; the host is asked for
// the Mach number only while the chute is out.
double brakeChuteDragNow(const CapsuleVessel& c) {
  if (c.brakeChuteDeployed == 0) return stowedChuteDrag;
  return (waveDrag(c) + chuteBaseDrag) * brakeChuteDragScale;
}

double mainChuteDragNow(const CapsuleVessel& c) {
  if (c.mainChuteDeployed == 0) return stowedChuteDrag;
  return waveDrag(c) + chuteBaseDrag;
}

void brakeChuteStep(CapsuleVessel& c) {
  c.brakeChuteDrag = brakeChuteDragNow(c);
  if (c.brakeChuteDeployed == 0) return;
  c.brakeChuteAxis = canopyAxis(designPoints.brakeChuteMeshOffset);
  const CanopyAngles angles = brakeCanopyAngles(c.brakeChuteAxis);
  c.rotateBrakeCanopy(angles.psi, angles.phi, c.brakeChuteMeshIndex);
}

void mainChuteStep(CapsuleVessel& c) {
  c.mainChuteDrag = mainChuteDragNow(c);
  if (c.mainChuteDeployed == 0) return;
  c.mainChuteAxis = canopyAxis(designPoints.mainChuteMeshOffset);
  const CanopyAngles angles = mainCanopyAngles(c.mainChuteAxis);
  c.rotateMainCanopy(angles.psi, angles.phi, c.mainChuteMeshIndex);
}

// The angles a canopy keeps for the scenario and the tilt its mesh shows in the current visual.
struct CanopyState {
  double& storedPsi;
  double& storedPhi;
  double& shownPhi;
};

// Stores the canopy's new angles on every call, then asks the host to turn the visual's mesh
// from the tilt it shows to the new one. canopyTransform is left as it was while the capsule
// has no visual. The shown tilt follows only a turn the host was asked for.
void turnCanopy(CapsuleVessel& c, const CanopyState& canopy, double psi, double phi,
                int meshIndex) {
  canopy.storedPsi = psi;
  canopy.storedPhi = phi;
  if (c.visual == nullptr) return;

  MESHGROUP_TRANSFORM& turn = c.canopyTransform;
  turn.P.rotparam.ref = _V(0, 0, 0);
  turn.P.rotparam.axis = _V(std::cos(psi), std::sin(psi), 0);
  turn.P.rotparam.angle = static_cast<float>(phi - canopy.shownPhi);
  turn.nmesh = meshIndex;
  turn.ngrp = wholeMesh;
  turn.transform = MESHGROUP_TRANSFORM::ROTATE;
  if (c.visualActive == 0) return;
  c.MeshgroupTransform(c.visual, turn);
  canopy.shownPhi = phi;
}

}  // namespace

VECTOR3 canopyAxis(const VECTOR3& designOffset) {
  return unit(toVesselFrame(designOffset));
}

CanopyAngles brakeCanopyAngles(const VECTOR3& axis) {
  const AxisAngles angles = anglesOf(axis);
  return {-angles.azimuth, halfPi - angles.elevation};
}

CanopyAngles mainCanopyAngles(const VECTOR3& axis) {
  const AxisAngles angles = anglesOf(axis);
  return {angles.azimuth, -(halfPi - angles.elevation)};
}

// The host integrates a step before it calls clbkPostStep, so the drag fields are set here
// already: the starting 0.1 of a stowed chute would otherwise pull for the whole first step.
void CapsuleVessel::clbkPostCreation() {
  brakeChuteDrag = brakeChuteDragNow(*this);
  mainChuteDrag = mainChuteDragNow(*this);
}

void CapsuleVessel::clbkPostStep(double /*simt*/, double /*simdt*/, double /*mjd*/) {
  brakeChuteStep(*this);
  mainChuteStep(*this);
  updateDescentSequence();
}

void CapsuleVessel::rotateBrakeCanopy(double psi, double phi, int meshIndex) {
  turnCanopy(*this, {brakeChutePsi, brakeChutePhi, brakeCanopyShownPhi}, psi, phi, meshIndex);
}

void CapsuleVessel::rotateMainCanopy(double psi, double phi, int meshIndex) {
  turnCanopy(*this, {mainChutePsi, mainChutePhi, mainCanopyShownPhi}, psi, phi, meshIndex);
}

}  // namespace capsule
