/*
 * Fills one file-local table with the capsule's geometry and publishes it through a const
 * reference, so other files can read it but not write it. The reference is bound before the table
 * is filled. Anything read before initDesignPoints runs is zero, and toVesselFrame would then
 * subtract a zero centre of gravity.
 */
#include "capsule/design_points.h"

#include <cmath>

#include "module/module_frame.h"

namespace capsule {
namespace {

DesignPoints table{};

// Azimuths of the four landing engines, degrees from +x toward +y.
constexpr double thrusterAzimuth_deg[4] = {30, 150, 210, 330};
constexpr double thrusterRadius_m = 0.75;
constexpr double thrusterPlaneZ_m = 0.181;

}  // namespace

const DesignPoints& designPoints = table;

void initDesignPoints() {
  constexpr double r = module::radPerDegree;
  table.cgOffset = _V(0, -0.4, 0.8);
  table.touchdownPoint1 = _V(0, -1, 0.1);
  table.touchdownPoint2 = _V(-std::cos(30 * r), std::sin(30 * r), 0.1);
  table.touchdownPoint3 = _V(std::cos(30 * r), std::sin(30 * r), 0.1);
  table.shieldAttachPoint = _V(0, 0, 0);
  table.shieldAttachDir = _V(0, 0, -1);
  table.shieldAttachRot = _V(1, 0, 0);
  table.hatchPoint = _V(-0.467, 0.462, 1.296);
  // Unit vector 70 degrees off +z, about (-0.664, 0.664, 0.342); its dot product with
  // doorAttachRot is 0.
  table.doorAttachDir = _V(std::sin(70 * r) * (-std::cos(45 * r)),
                           std::sin(70 * r) * std::sin(45 * r), std::cos(70 * r));
  table.doorAttachRot = _V(std::cos(45 * r), std::sin(45 * r), 0);
  for (int k = 0; k < 4; ++k) {
    // For k = 0, 30 degrees gives about (0.650, 0.375, 0.181).
    const double theta = thrusterAzimuth_deg[k] * r;
    table.thrusterPositions[k] = _V(std::cos(theta) * thrusterRadius_m,
                                    std::sin(theta) * thrusterRadius_m, thrusterPlaneZ_m);
  }
  table.airfoilReference = _V(0, 0, 1.7);
  table.doorMeshOffset = _V(0, 0, 1.7);
  table.mainChuteMeshOffset = _V(0, 0, 1.8);
  table.brakeChuteMeshOffset = _V(-0.467, 0.462, 1.296);
}

}  // namespace capsule
