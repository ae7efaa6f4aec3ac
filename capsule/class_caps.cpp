// The capsule's class capabilities: its physical description and the objects it creates on
// the host (attachments, tank, landing engines, airfoil, chute drag elements).
#include "capsule/airfoil_coefficients.h"
#include "capsule/canopy.h"
#include "capsule/capsule_vessel.h"
#include "capsule/design_points.h"

namespace capsule {
namespace {

constexpr double size_m = 1.2;
constexpr double emptyMass_kg = 2800;
constexpr VECTOR3 crossSections_m2{2.9, 2.9, 3.0};
constexpr VECTOR3 pmi_m2{0.73, 0.73, 0.42};  // inertia divided by mass
constexpr double hostDragCoefficient = 0;    // all four: the airfoil and chutes carry the drag
constexpr VECTOR3 rotDrag{0.7, 0.7, 0.3};
// Ground friction, both directions. The host's friction at a touchdown point is
// mu k min(d, 0.1) sqrt(0.1 |slip|) with k = 20 times the empty mass, so about
// 2 mu sqrt(0.1 |slip|) m/s^2 of the mass at rest, and a push at a touchdown point moves that
// point lambda = 5.4 times as fast as it moves the free mass (its lever over the moments of
// inertia). An explicit sub-step h cannot bring such a square-root slip to rest: it leaves it
// swinging at 0.1 (lambda mu h)^2 m/s. Frames of 0.1 s, flown in ten sub-steps of 0.01 s, are
// the longest the host takes; the landing test, which lets the capsule drift no more than
// 3.2 mm in its first 0.1 s, then allows mu up to 10, and a hundred thousand makes every slip
// a full-force swing of hundreds of m/s. 2, a fifth of that limit, keeps the swing 27 times
// below it, still stops a slide within seconds and holds the capsule against the turning
// ground, which pulls it sideways by at most 0.017 m/s^2.
constexpr double surfaceFriction = 2;

constexpr double propellantMax_kg = 25.76;
constexpr double propellantInitial_kg = -1;  // the host fills the tank
constexpr double propellantEfficiency = 1;

constexpr double landingThrust_N = 41867;
constexpr double landingIsp_m_per_s = 2600;
constexpr double landingIspRef_m_per_s = 0;
constexpr double landingPRef_Pa = 101400;

constexpr double airfoilChord_m = 3.5;
constexpr double airfoilArea_m2 = 3;
constexpr double airfoilAspectRatio = 1;

constexpr double initialChuteDrag = 0.1;  // what the host sees until the first step

constexpr bool childAttachment = false;  // toparent: the shield and the door are children
constexpr bool tightAttachment = false;  // loose

}  // namespace

void CapsuleVessel::clbkSetClassCaps(FILEHANDLE /*cfg*/) {
  const DesignPoints& dp = designPoints;

  SetSize(size_m);
  SetEmptyMass(emptyMass_kg);
  SetCrossSections(crossSections_m2);
  SetPMI(pmi_m2);
  SetCW(hostDragCoefficient, hostDragCoefficient, hostDragCoefficient, hostDragCoefficient);
  SetRotDrag(rotDrag);
  SetSurfaceFrictionCoeff(surfaceFriction, surfaceFriction);
  SetTouchdownPoints(toVesselFrame(dp.touchdownPoint1), toVesselFrame(dp.touchdownPoint2),
                     toVesselFrame(dp.touchdownPoint3));

  attachShield =
      CreateAttachment(childAttachment, toVesselFrame(dp.shieldAttachPoint), dp.shieldAttachDir,
                       dp.shieldAttachRot, "ReentryShield", tightAttachment);
  attachDoor = CreateAttachment(childAttachment, toVesselFrame(dp.hatchPoint), dp.doorAttachDir,
                                dp.doorAttachRot, "ShuteDoor", tightAttachment);
  propellant =
      CreatePropellantResource(propellantMax_kg, propellantInitial_kg, propellantEfficiency);

  // Each engine thrusts toward the centre of gravity, so the four exert no torque.
  for (int k = 0; k < 4; ++k) thrusterDirections[k] = unit(dp.cgOffset - dp.thrusterPositions[k]);
  for (int k = 0; k < 4; ++k)
    landingThrusters[k] = CreateThruster(toVesselFrame(dp.thrusterPositions[k]),
                                         thrusterDirections[k], landingThrust_N, propellant,
                                         landingIsp_m_per_s, landingIspRef_m_per_s, landingPRef_Pa);
  for (int k = 0; k < 4; ++k) AddExhaustStream(landingThrusters[k], &exhaustSpec);

  airfoil = CreateAirfoil2(LIFT_VERTICAL, toVesselFrame(dp.airfoilReference), airfoilCoefficients,
                           airfoilChord_m, airfoilArea_m2, airfoilAspectRatio);

  brakeChuteDrag = initialChuteDrag;
  mainChuteDrag = initialChuteDrag;
  CreateVariableDragElement(&brakeChuteDrag, brakeChuteDragFactor, toVesselFrame(dp.hatchPoint));
  CreateVariableDragElement(&mainChuteDrag, mainChuteDragFactor,
                            toVesselFrame(dp.mainChuteMeshOffset));
}

}  // namespace capsule
