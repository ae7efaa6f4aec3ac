// The capsule's design geometry as its definition gives it, computed here on its own: the
// truncated pi, degrees times the degree factor into sin and cos, design point minus centre
// of gravity, and a unit vector as the vector times the reciprocal of its length. The
// capsule's values must match these to the last bit; a tolerance would let a wrong pi or a
// one-ulp change of a constant through.
#pragma once

#include <cmath>

#include "host/vector3.h"

namespace test::design {

inline constexpr double pi = 3.14159265358979;
inline constexpr double radPerDegree = pi / 180;

inline double sinDeg(double degrees) {
  return std::sin(degrees * radPerDegree);
}
inline double cosDeg(double degrees) {
  return std::cos(degrees * radPerDegree);
}

inline const VECTOR3 cgOffset{0, -0.4, 0.8};

inline VECTOR3 difference(const VECTOR3& a, const VECTOR3& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
// A design point as the host receives it.
inline VECTOR3 vesselFrame(const VECTOR3& designPoint) {
  return difference(designPoint, cgOffset);
}
inline VECTOR3 normalised(const VECTOR3& v) {
  const double reciprocal = 1 / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return {v.x * reciprocal, v.y * reciprocal, v.z * reciprocal};
}

// Design frame.
inline const VECTOR3 touchdownPoints[3] = {
    {0, -1, 0.1}, {-cosDeg(30), sinDeg(30), 0.1}, {cosDeg(30), sinDeg(30), 0.1}};
inline const VECTOR3 shieldAttachPoint{0, 0, 0};
inline const VECTOR3 shieldAttachDir{0, 0, -1};
inline const VECTOR3 shieldAttachRot{1, 0, 0};
inline const VECTOR3 hatchPoint{-0.467, 0.462, 1.296};
inline const VECTOR3 doorAttachDir{sinDeg(70) * -cosDeg(45), sinDeg(70) * sinDeg(45), cosDeg(70)};
inline const VECTOR3 doorAttachRot{cosDeg(45), sinDeg(45), 0};
inline constexpr double thrusterAzimuths_deg[4] = {30, 150, 210, 330};
inline VECTOR3 thrusterPosition(int k) {
  const double azimuth_deg = thrusterAzimuths_deg[k];
  return {cosDeg(azimuth_deg) * 0.75, sinDeg(azimuth_deg) * 0.75, 0.181};
}
// From the engine toward the centre of gravity.
inline VECTOR3 thrusterDirection(int k) {
  return normalised(difference(cgOffset, thrusterPosition(k)));
}
inline const VECTOR3 airfoilReference{0, 0, 1.7};
inline const VECTOR3 doorMeshOffset{0, 0, 1.7};
inline const VECTOR3 mainChuteMeshOffset{0, 0, 1.8};
inline const VECTOR3 brakeChuteMeshOffset{-0.467, 0.462, 1.296};

}  // namespace test::design
