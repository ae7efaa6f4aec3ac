// Comparisons of vectors and values that explain a failure component by component.
#pragma once

#include <gtest/gtest.h>

#include <Eigen/Core>
#include <cmath>
#include <sstream>

#include "host/vector3.h"

namespace test {

// Each of the three components within `tolerance` of the expected one.
inline ::testing::AssertionResult nearComponents(const double (&actual)[3],
                                                 const double (&expected)[3], double tolerance) {
  const char* axis = "xyz";
  std::ostringstream why;
  why.precision(17);
  bool ok = true;
  for (int i = 0; i < 3; ++i) {
    const double d = actual[i] - expected[i];
    if (!(std::fabs(d) <= tolerance)) {
      ok = false;
      why << " " << axis[i] << " differs by " << d << ";";
    }
  }
  if (ok) return ::testing::AssertionSuccess();
  why << " got (" << actual[0] << ", " << actual[1] << ", " << actual[2] << "), want ("
      << expected[0] << ", " << expected[1] << ", " << expected[2] << "), tolerance " << tolerance;
  return ::testing::AssertionFailure() << why.str();
}

inline ::testing::AssertionResult near(const VECTOR3& actual, const VECTOR3& expected,
                                       double tolerance) {
  return nearComponents({actual.x, actual.y, actual.z}, {expected.x, expected.y, expected.z},
                        tolerance);
}

inline ::testing::AssertionResult near(const Eigen::Vector3d& actual,
                                       const Eigen::Vector3d& expected, double tolerance) {
  return nearComponents({actual.x(), actual.y(), actual.z()},
                        {expected.x(), expected.y(), expected.z()}, tolerance);
}

// |actual - expected| <= tolerance * |expected|.
inline ::testing::AssertionResult relativelyNear(double actual, double expected, double tolerance) {
  const double error = std::fabs(actual - expected);
  if (error <= tolerance * std::fabs(expected)) return ::testing::AssertionSuccess();
  std::ostringstream why;
  why.precision(17);
  why << "got " << actual << ", want " << expected << ": off by " << error / std::fabs(expected)
      << " of it, tolerance " << tolerance;
  return ::testing::AssertionFailure() << why.str();
}

// The order p of a scheme whose error falls from coarse to fine when the step is halved:
// coarse / fine = 2^p.
inline double observedOrder(double coarseError, double fineError) {
  return std::log2(coarseError / fineError);
}

}  // namespace test
