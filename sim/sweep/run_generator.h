// The dispersed inputs of one run of a sweep. They come from a counter-based generator: each
// random number is a hash of (seed, run index, quantity, draw), so run i's inputs depend on
// the seed and i alone, never on which runs were flown before it, on how many threads fly
// them or on the shard.
#pragma once

#include <cstdint>

#include "sim/sweep/dispersion_file.h"

namespace sim::cli {

struct RunInputs {
  double altitude_m = 0;      // added along the local vertical
  double speed_m_s = 0;       // added along the velocity
  double tilt_deg = 0;        // the assembly turned by this much ...
  double tiltAxis_deg = 0;    // ... about the horizontal axis at this angle from east to north
  double rate_deg_s[3] = {};  // added to the angular velocity, vessel frame
  double windEast_m_s = 0;
  double windNorth_m_s = 0;
};

// The runs of shard K of M among `runs`: K, K + M, K + 2M, ... below `runs`, counted and never
// listed, so that a sweep of any size starts flying at once.
struct ShardRuns {
  std::uint64_t first = 0, step = 1, count = 0;
  std::uint64_t run(std::uint64_t k) const { return first + k * step; }
};
ShardRuns shardRuns(std::uint64_t runs, std::uint64_t shardIndex, std::uint64_t shardCount);

// A uniform number in (0, 1) for one draw.
double uniformDraw(std::uint64_t seed, std::uint64_t run, Quantity quantity, int draw);

// Run `run`'s inputs. Quantities without a spread stay 0.
RunInputs drawRunInputs(const Dispersions& dispersions, std::uint64_t seed, std::uint64_t run);

}  // namespace sim::cli
