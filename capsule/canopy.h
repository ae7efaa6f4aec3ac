// The turn by which the capsule points a canopy along its axis: the angles handed to the
// canopy turn operations, computed from a canopy's design point. Shared by the per-step chute
// work and by whatever must know the pose a canopy is turned into (the mesh generator).
#pragma once

#include "host/vector3.h"

namespace capsule {

// Each chute's drag factor is its element's factor times (wave drag + chuteBaseDrag), times
// brakeChuteDragScale for the brake chute; in subsonic flight the wave drag is 0.
inline constexpr double brakeChuteDragFactor = 14;
inline constexpr double mainChuteDragFactor = 1000;
inline constexpr double chuteBaseDrag = 0.1;
inline constexpr double brakeChuteDragScale = 7.0;  // the main chute has none

// Psi fixes the turning axis (cos psi, sin psi, 0); phi is the tilt (rad).
struct CanopyAngles {
  double psi;
  double phi;
};

// Unit vector from the centre of gravity toward a canopy's design point, vessel frame.
VECTOR3 canopyAxis(const VECTOR3& designOffset);

// The angles of each canopy for its axis: the brake canopy's psi is minus the axis azimuth
// and its phi the tilt from +z; the main canopy's signs are the other way round.
CanopyAngles brakeCanopyAngles(const VECTOR3& axis);
CanopyAngles mainCanopyAngles(const VECTOR3& axis);

}  // namespace capsule
