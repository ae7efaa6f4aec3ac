// Comparisons of vectors that explain a failure component by component.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "host/vector3.h"

namespace test {

inline ::testing::AssertionResult near(const VECTOR3& actual, const VECTOR3& expected,
                                       double tolerance) {
  const double d[3] = {actual.x - expected.x, actual.y - expected.y, actual.z - expected.z};
  const char* axis = "xyz";
  std::ostringstream why;
  bool ok = true;
  for (int i = 0; i < 3; ++i) {
    if (!(std::fabs(d[i]) <= tolerance)) {
      ok = false;
      why << " " << axis[i] << " differs by " << d[i] << ";";
    }
  }
  if (ok) return ::testing::AssertionSuccess();
  why.precision(17);
  why << " got (" << actual.x << ", " << actual.y << ", " << actual.z << "), want (" << expected.x
      << ", " << expected.y << ", " << expected.z << "), tolerance " << tolerance;
  return ::testing::AssertionFailure() << why.str();
}

}  // namespace test
