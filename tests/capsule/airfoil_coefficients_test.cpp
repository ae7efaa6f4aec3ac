#include "capsule/airfoil_coefficients.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace {

// Degrees to radians with the definition's own truncated pi, written here on its own so that
// the reference does not share the module's constant.
constexpr double r = 3.14159265358979 / 180;

// Inside the table a result is one subtraction, one product and one sum of values below 4,
// each rounding by at most 4.4e-16.
constexpr double interpolationTolerance = 1e-15;
// Off the table's ends the results may move by the gap between the last breakpoint and the
// double nearest to pi (3.2e-15 rad) times a slope below 1.2 per rad, plus the roundings.
constexpr double extensionTolerance = 1e-14;

struct Coefficients {
  double lift, moment, drag;
};

Coefficients evaluate(double aoa, double mach = 0, double reynolds = 0) {
  Coefficients c{-1, -1, -1};
  capsule::airfoilCoefficients(aoa, mach, reynolds, &c.lift, &c.moment, &c.drag);
  return c;
}

// The straight-line extension of the segment from 160 to 180 degrees, in closed form.
Coefficients extendedPast180(double aoa) {
  const double t = (aoa - 160 * r) / (20 * r);
  return {0.21 * (1 - t), -0.004 * (1 - t), 1.4 + 0.2 * t};
}

struct Case {
  const char* what;
  double aoa_rad;
  Coefficients expected;
  double tolerance;
};

const Case cases[] = {
    {"0 deg", 0, {0, 0, 0}, interpolationTolerance},
    {"155 deg", 155 * r, {0.255, -0.005, 1.2}, interpolationTolerance},
    {"-155 deg", -155 * r, {-0.255, 0.005, 1.2}, interpolationTolerance},
    {"170 deg", 170 * r, {0.105, -0.002, 1.5}, interpolationTolerance},
    {"45 deg", 45 * r, {0, -0.0075, 0.375}, interpolationTolerance},
    {"100 deg", 100 * r, {0.05, -0.014, 0.7}, interpolationTolerance},
    {"90 deg breakpoint, left segment", 90 * r, {0, -0.015, 0.75}, interpolationTolerance},
    {"nearest double to +pi", std::numbers::pi, {0, 0, 1.6}, extensionTolerance},
    {"nearest double to -pi", -std::numbers::pi, {0, 0, 1.6}, extensionTolerance},
    {"3.5 rad, beyond the table", 3.5, extendedPast180(3.5), extensionTolerance},
};

TEST(AirfoilCoefficients, MatchTheTableAndItsExtension) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Coefficients got = evaluate(c.aoa_rad);
    EXPECT_NEAR(got.lift, c.expected.lift, c.tolerance);
    EXPECT_NEAR(got.moment, c.expected.moment, c.tolerance);
    EXPECT_NEAR(got.drag, c.expected.drag, c.tolerance);
  }
}

TEST(AirfoilCoefficients, InfiniteAnglesGiveTheExtendedLinesInfiniteValues) {
  constexpr double infinity = std::numeric_limits<double>::infinity();
  const Coefficients above = evaluate(infinity);
  EXPECT_EQ(above.lift, -infinity);
  EXPECT_EQ(above.moment, infinity);
  EXPECT_EQ(above.drag, infinity);
  const Coefficients below = evaluate(-infinity);
  EXPECT_EQ(below.lift, infinity);
  EXPECT_EQ(below.moment, -infinity);
  EXPECT_EQ(below.drag, infinity);
}

TEST(AirfoilCoefficients, NotANumberGivesNotANumber) {
  const Coefficients got = evaluate(std::numeric_limits<double>::quiet_NaN());
  EXPECT_TRUE(std::isnan(got.lift));
  EXPECT_TRUE(std::isnan(got.moment));
  EXPECT_TRUE(std::isnan(got.drag));
}

TEST(AirfoilCoefficients, IgnoreMachAndReynoldsNumbers) {
  const double flows[][2] = {{0, 0}, {0.3, 1e6}, {1, 5e7}, {25, 1e9}, {-1, -1}};
  for (double aoa : {0.0, 155 * r, -100 * r, 3.5}) {
    const Coefficients still = evaluate(aoa);
    for (const auto& flow : flows) {
      const Coefficients got = evaluate(aoa, flow[0], flow[1]);
      EXPECT_EQ(got.lift, still.lift) << aoa << " at M " << flow[0] << ", Re " << flow[1];
      EXPECT_EQ(got.moment, still.moment) << aoa << " at M " << flow[0] << ", Re " << flow[1];
      EXPECT_EQ(got.drag, still.drag) << aoa << " at M " << flow[0] << ", Re " << flow[1];
    }
  }
}

// The table evaluated as a first reading would do it: slopes worked out on the spot, the
// segment found by walking the breakpoints, a breakpoint taken with the segment on its left.
Coefficients literalEvaluation(double aoa) {
  const double deg[11] = {-180, -160, -150, -120, -90, 0, 90, 120, 150, 160, 180};
  const double lift[11] = {0, -0.21, -0.3, -0.15, 0, 0, 0, 0.15, 0.3, 0.21, 0};
  const double moment[11] = {0, 0.004, 0.006, 0.012, 0.015, 0, -0.015, -0.012, -0.006, -0.004, 0};
  const double drag[11] = {1.6, 1.4, 1.0, 0.6, 0.75, 0, 0.75, 0.6, 1.0, 1.4, 1.6};
  double at[11];
  for (int j = 0; j < 11; ++j) at[j] = deg[j] * r;
  int i = 0;
  while (i < 9 && !(at[i + 1] >= aoa)) ++i;
  auto line = [&](const double* v) {
    return (aoa - at[i]) * ((v[i + 1] - v[i]) / (at[i + 1] - at[i])) + v[i];
  };
  return {line(lift), line(moment), line(drag)};
}

// Angles at which a segment choice shows: each breakpoint, its neighbouring doubles, and angles
// at distances from 1e-16 to 1e-9 rad on either side (an angle up to 6e-12 rad above a
// breakpoint may first land in the grid cell on its left); then an even sweep past both ends.
std::vector<double> probeAngles() {
  std::vector<double> angles;
  for (double deg : {-180, -160, -150, -120, -90, 0, 90, 120, 150, 160, 180}) {
    const double at = deg * r;
    angles.insert(angles.end(), {std::nextafter(at, -4.0), at, std::nextafter(at, 4.0)});
    for (double distance = 1e-16; distance < 1e-9; distance *= 1.5)
      angles.insert(angles.end(), {at - distance, at + distance});
  }
  constexpr int sweepCount = 20001;
  for (int n = 0; n < sweepCount; ++n) angles.push_back(-3.6 + 7.2 * n / (sweepCount - 1));
  // Off the ends: the doubles nearest to +-pi, just past the last breakpoint, and the extremes,
  // where the extended line runs on to infinity rather than being held at the table's end.
  constexpr double infinity = std::numeric_limits<double>::infinity();
  for (double sign : {-1.0, 1.0})
    angles.insert(angles.end(),
                  {sign * std::numbers::pi, sign * std::nextafter(180 * r, 4.0), sign * 1e300,
                   sign * std::numeric_limits<double>::max(), sign * infinity});
  return angles;
}

// At a breakpoint the two neighbouring segments agree only to rounding (at -160 degrees the
// lift differs in the last bit), so bit-for-bit agreement pins the segment choice there.
TEST(AirfoilCoefficients, AgreeBitForBitWithTheLiteralReading) {
  int disagreements = 0;
  for (double aoa : probeAngles()) {
    const Coefficients got = evaluate(aoa);
    const Coefficients want = literalEvaluation(aoa);
    const bool same = got.lift == want.lift && got.moment == want.moment && got.drag == want.drag;
    if (!same && ++disagreements <= 10)
      ADD_FAILURE() << std::hexfloat << "aoa " << aoa << ": got (" << got.lift << ", " << got.moment
                    << ", " << got.drag << "), want (" << want.lift << ", " << want.moment << ", "
                    << want.drag << ")";
  }
  EXPECT_EQ(disagreements, 0);
}

}  // namespace
