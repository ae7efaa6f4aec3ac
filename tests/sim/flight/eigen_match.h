// Comparisons of Eigen vectors and relative values that explain a failure.
#pragma once

#include <gtest/gtest.h>

#include <Eigen/Core>
#include <cmath>
#include <sstream>

namespace test {

inline ::testing::AssertionResult near(const Eigen::Vector3d& actual,
                                       const Eigen::Vector3d& expected, double tolerance) {
  const Eigen::Vector3d d = actual - expected;
  const char* axis = "xyz";
  std::ostringstream why;
  why.precision(17);
  bool ok = true;
  for (int i = 0; i < 3; ++i) {
    if (!(std::fabs(d[i]) <= tolerance)) {
      ok = false;
      why << " " << axis[i] << " differs by " << d[i] << ";";
    }
  }
  if (ok) return ::testing::AssertionSuccess();
  why << " got (" << actual.x() << ", " << actual.y() << ", " << actual.z() << "), want ("
      << expected.x() << ", " << expected.y() << ", " << expected.z() << "), tolerance "
      << tolerance;
  return ::testing::AssertionFailure() << why.str();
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
