/*
 * Gives exhaustSpec and canopyTransform, the two host records declared without initialisers,
 * defined contents before any callback uses them.
 */
#include "capsule/capsule_vessel.h"

#include <cstring>

namespace capsule {
namespace {

// The exhaust stream shared by the four landing engines.
void setExhaustDefaults(PARTICLESTREAMSPEC& spec) {
  // Has to come first, as it would wipe the values set below.
  std::memset(&spec, 0, sizeof spec);
  spec.flags = 0;
  spec.srcsize = 0.15;
  spec.srcrate = 1000;
  spec.v0 = 10;
  spec.srcspread = 0.01;
  spec.lifetime = 0.1;
  spec.growthrate = 5;
  spec.atmslowdown = 0.1;
  spec.ltype = PARTICLESTREAMSPEC::DIFFUSE;
  spec.levelmap = PARTICLESTREAMSPEC::LVL_PSQRT;
  // With the square-root map, level 0.125 gives sqrt(0.125 / 0.5) = 0.5, and levels from 0.5 up
  // give the full 1.
  spec.lmin = 0;
  spec.lmax = 0.5;
  spec.atmsmap = PARTICLESTREAMSPEC::ATM_PLIN;
  spec.amin = 0;
  spec.amax = 0.5;
  spec.tex = nullptr;
}

}  // namespace

CapsuleVessel::CapsuleVessel(OBJHANDLE hVessel, int flightModel) : VESSEL2(hVessel, flightModel) {
  setExhaustDefaults(exhaustSpec);
  // Stays all zero until a canopy is first turned while the capsule has a visual.
  std::memset(&canopyTransform, 0, sizeof canopyTransform);
}

}  // namespace capsule
