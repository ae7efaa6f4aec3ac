// The constants that make a jettisoned shell the parachute-hatch door or the heat shield. Each
// shell plug-in is built with exactly one row; everything else about a shell is shared.
// Vectors are in the shell's own frame: positions in metres, directions as unit vectors.
#pragma once

#include "host/vector3.h"

namespace shell {

struct ShellConfig {
  double emptyMass;   // kg
  double touchdownZ;  // m, the z of all three touchdown points
  VECTOR3 attachPos;  // m, the point by which the shell hangs on the capsule
  VECTOR3 attachDir;  // direction of that attachment
  VECTOR3 attachRot;  // rotation reference of that attachment
};

inline constexpr ShellConfig shuteDoorConfig{
    .emptyMass = 20,
    .touchdownZ = -0.02,
    .attachPos = {0, -0.01, -0.14},
    .attachDir = {0, 0, -1},
    .attachRot = {1, 0, 0},
};

inline constexpr ShellConfig reentryShieldConfig{
    .emptyMass = 100,
    .touchdownZ = -0.2,
    .attachPos = {0, 0, -0.29},
    .attachDir = {0, 0, 1},
    .attachRot = {1, 0, 0},
};

// Shared by both shells.
inline constexpr double shellSize_m = 1.0;
// Ground friction, along and across. The host's friction at a touchdown point grows as the
// square root of its slip, about 2 mu sqrt(0.1 |slip|) m/s^2 of a shell's mass at rest, and a
// push at a touchdown point of a shell moves that point lambda = 2.0 times as fast as it moves
// the free mass (the yaw it causes doubles it). An explicit sub-step h leaves such a slip
// swinging at 0.1 (lambda mu h)^2 m/s instead of at rest; at the host's longest sub-step,
// 0.01 s, the landing test's 3.2 mm of drift in its first 0.1 s allows mu up to 28. 10 keeps
// the swing eight times below that, stops a slide within seconds and holds a shell against
// the turning ground; a hundred thousand flings a shell off at its touchdown.
inline constexpr double frictionCoeffLng = 10;
inline constexpr double frictionCoeffLat = 10;
// Azimuth of touchdown point 3 from +x toward +y; point 2 is its mirror image in x.
inline constexpr double sideTouchdownAzimuth_deg = 30;

}  // namespace shell
