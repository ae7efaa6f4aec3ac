// The host's 3-vector of doubles and the vector operations the modules use. Every operation
// returns a new vector and leaves its operands alone.
#pragma once

#include <cmath>

struct VECTOR3 {
  double x, y, z;
};

inline VECTOR3 _V(double x, double y, double z) {
  return VECTOR3{x, y, z};
}

inline VECTOR3 operator+(const VECTOR3& a, const VECTOR3& b) {
  return VECTOR3{a.x + b.x, a.y + b.y, a.z + b.z};
}

inline VECTOR3 operator-(const VECTOR3& a, const VECTOR3& b) {
  return VECTOR3{a.x - b.x, a.y - b.y, a.z - b.z};
}

inline VECTOR3 operator*(const VECTOR3& v, double s) {
  return VECTOR3{v.x * s, v.y * s, v.z * s};
}

inline double dotp(const VECTOR3& a, const VECTOR3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline VECTOR3 crossp(const VECTOR3& a, const VECTOR3& b) {
  return VECTOR3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline double length(const VECTOR3& v) {
  return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// Unit vector: the reciprocal of the length is formed once and the vector multiplied by it.
inline VECTOR3 unit(const VECTOR3& v) {
  return v * (1.0 / length(v));
}
