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
// Ground friction, along and across: a hundred thousand each, so a shell on the ground stays
// where it lands.
inline constexpr double frictionCoeffLng = 100000;
inline constexpr double frictionCoeffLat = 100000;
// Azimuth of touchdown point 3 from +x toward +y; point 2 is its mirror image in x.
inline constexpr double sideTouchdownAzimuth_deg = 30;

}  // namespace shell
