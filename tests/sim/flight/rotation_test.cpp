#include "sim/flight/rotation.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "sim/flight/propagator.h"

namespace {

using namespace sim::flight;
using Eigen::Quaterniond;
using Eigen::Vector3d;
using Eigen::Vector4d;

// Equal to the last bit, the sign of a zero included.
bool sameBits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}
bool sameBits(const Vector3d& a, const Vector3d& b) {
  return sameBits(a.x(), b.x()) && sameBits(a.y(), b.y()) && sameBits(a.z(), b.z());
}

struct Sample {
  Quaterniond att;
  Vector3d a, b;
};

// Random attitudes and vectors over many magnitudes, and the hand-picked cases where a sum
// or a product meets a zero of either sign.
std::vector<Sample> samples() {
  std::mt19937_64 random(19);
  std::uniform_real_distribution<double> unit(-1, 1);
  std::uniform_int_distribution<int> exponent(-30, 30);
  auto number = [&] { return std::ldexp(unit(random), exponent(random)); };
  std::vector<Sample> all;
  for (int i = 0; i < 20000; ++i) {
    Quaterniond att(unit(random), unit(random), unit(random), unit(random));
    att.normalize();
    all.push_back({att, {number(), number(), number()}, {number(), number(), number()}});
  }
  const Quaterniond turned(0.5, -0.5, 0.5, -0.5);
  for (const Quaterniond& att : {Quaterniond::Identity(), turned, Quaterniond(0, 1, 0, 0)}) {
    all.push_back({att, {0.0, -0.0, 1.0}, {-0.0, 0.0, -0.0}});
    all.push_back({att, {-0.0, -0.0, -0.0}, {1e-300, -1e300, 0.0}});
  }
  return all;
}

// What the frame loop writes out against the Eigen expressions it stands for.
TEST(WrittenOutArithmetic, MatchesEigenToTheLastBit) {
  int mismatches = 0;
  for (const Sample& s : samples()) {
    const bool same = sameBits(rotated(s.att, s.a), Vector3d(s.att * s.a)) &&
                      sameBits(unrotated(s.att, s.a), Vector3d(s.att.conjugate() * s.a)) &&
                      sameBits(crossProduct(s.a, s.b), Vector3d(s.a.cross(s.b))) &&
                      sameBits(lengthOf(s.a), s.a.norm()) &&
                      sameBits(scaled(s.a, s.b.x()), Vector3d(s.a * s.b.x())) &&
                      sameBits(sumOf(s.a, s.b), Vector3d(s.a + s.b)) &&
                      sameBits(differenceOf(s.a, s.b), Vector3d(s.a - s.b)) &&
                      sameBits(plusScaled(s.a, s.b.y(), s.b), Vector3d(s.a + s.b.y() * s.b));
    if (!same) ++mismatches;
  }
  EXPECT_EQ(mismatches, 0);
}

// The propagator's attitude increment against Eigen's quaternion product: q + q (0, -theta) / 2,
// the first-order turn by theta in the left-handed frame.
TEST(WrittenOutArithmetic, AttitudeIncrementMatchesTheQuaternionProduct) {
  int mismatches = 0;
  for (const Sample& s : samples()) {
    const Vector3d theta = 0.01 * s.b;
    const Quaterniond spin(0, -theta.x(), -theta.y(), -theta.z());
    const Vector4d eigen = s.att.coeffs() + 0.5 * (s.att * spin).coeffs();
    const Vector4d written = sim::flight::incremented(s.att, theta).coeffs();
    if (!((written - eigen).cwiseAbs().maxCoeff() <= 1e-15 * (1 + theta.norm()))) ++mismatches;
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
