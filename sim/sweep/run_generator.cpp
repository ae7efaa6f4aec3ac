/*
 * Turns a seed and a run index into that run's inputs by hashing, with no generator state carried
 * between calls, so runs can be drawn in any order. drawRunInputs() passes each quantity through
 * sample(), which shapes uniformDraw() to the distribution. The draw numbers are part of the
 * result: renumbering one changes the inputs that a given seed yields.
 */
#include "sim/sweep/run_generator.h"

#include <cmath>
#include <numbers>

namespace sim::cli {
namespace {

// A 64-bit finaliser with full avalanche: every input bit flips each output bit with
// probability one half.
std::uint64_t mix64(std::uint64_t z) {
  z += 0x9e3779b97f4a7c15ULL;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

constexpr int drawsPerQuantity = 16;
constexpr double twoPow53 = 9007199254740992.0;

// A draw of the distribution; a normal one takes draws `first` and `first + 1`.
double sample(const Distribution& d, std::uint64_t seed, std::uint64_t run, Quantity q, int first) {
  switch (d.spread) {
    case Spread::None:
      return 0;
    case Spread::Uniform:
      return d.a + (d.b - d.a) * uniformDraw(seed, run, q, first);
    case Spread::Normal: {
      const double u1 = uniformDraw(seed, run, q, first);
      const double u2 = uniformDraw(seed, run, q, first + 1);
      // Box-Muller: a is the mean and b the standard deviation.
      return d.a + d.b * std::sqrt(-2 * std::log(u1)) * std::cos(2 * std::numbers::pi * u2);
    }
  }
  return 0;
}

}  // namespace

double uniformDraw(std::uint64_t seed, std::uint64_t run, Quantity quantity, int draw) {
  // Each quantity owns 16 consecutive counters, so its draws 0 to 15 never meet those of another.
  const std::uint64_t counter =
      static_cast<std::uint64_t>(quantity) * drawsPerQuantity + static_cast<std::uint64_t>(draw);
  const std::uint64_t bits = mix64(mix64(mix64(seed) ^ run) ^ counter);
  // The added half keeps the result above 0, so the logarithm in sample() stays finite.
  return (static_cast<double>(bits >> 11) + 0.5) / twoPow53;
}

ShardRuns shardRuns(std::uint64_t runs, std::uint64_t shardIndex, std::uint64_t shardCount) {
  // The early 0 keeps the unsigned subtraction from wrapping. With 10 runs, shard 1 of 4 gets (10
  // - 1 - 1) / 4 + 1 = 3 of them: 1, 5 and 9. shardCount must not be 0.
  const std::uint64_t count = shardIndex >= runs ? 0 : (runs - shardIndex - 1) / shardCount + 1;
  return {shardIndex, shardCount, count};
}

RunInputs drawRunInputs(const Dispersions& dispersions, std::uint64_t seed, std::uint64_t run) {
  RunInputs in;
  in.altitude_m = sample(dispersions[Quantity::Altitude], seed, run, Quantity::Altitude, 0);
  in.speed_m_s = sample(dispersions[Quantity::Speed], seed, run, Quantity::Speed, 0);
  const Distribution& attitude = dispersions[Quantity::Attitude];
  if (attitude.spread != Spread::None) {
    in.tilt_deg = sample(attitude, seed, run, Quantity::Attitude, 0);
    // Draw 2, because a normal tilt has already used draws 0 and 1.
    in.tiltAxis_deg = 360 * uniformDraw(seed, run, Quantity::Attitude, 2);
  }
  for (int axis = 0; axis < 3; ++axis)
    in.rate_deg_s[axis] = sample(dispersions[Quantity::Rate], seed, run, Quantity::Rate, 2 * axis);
  const Distribution& wind = dispersions[Quantity::Wind];
  if (wind.spread != Spread::None) {
    const double speed_m_s = sample(wind, seed, run, Quantity::Wind, 0);
    const double towards_rad = 2 * std::numbers::pi * uniformDraw(seed, run, Quantity::Wind, 2);
    in.windEast_m_s = speed_m_s * std::cos(towards_rad);
    in.windNorth_m_s = speed_m_s * std::sin(towards_rad);
  }
  return in;
}

}  // namespace sim::cli
