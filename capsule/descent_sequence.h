// The capsule's descent events: what the altitude sequencer and the keys can ask the capsule
// to do on its way down. CapsuleVessel::triggerEvent applies one of them when its guard holds.
#pragma once

#include <cstdint>

namespace capsule {

// The numeric values are part of the capsule's interface: a request with any other value does
// nothing.
enum class DescentEvent : std::int32_t {
  JettisonDoor = 0,        // detach the hatch door; mark it thrown off
  JettisonShield = 1,      // detach the heat shield
  FireLandingEngines = 2,  // all four landing engines to full level
  DeployBrakeChute = 3,    // add the brake-canopy mesh; mark the brake chute deployed
  ReleaseBrakeChute = 4,   // remove the brake-canopy mesh; mark the brake chute released
  DeployMainChute = 5,     // add the main-canopy mesh; mark the main chute deployed
  ReleaseMainChute = 6,    // remove the main-canopy mesh; mark the main chute released
};

}  // namespace capsule
