// `nerova-sim sweep`: many flights of one scenario with their starts dispersed, on many
// threads, in shards for many machines (`sweep merge` joins the shards).
//
// Each run is flown in a simulation of its own. The simulations of one process share the
// loaded modules, whose process-wide state (design tables, version cache, instance handle)
// is written while they load, before any run starts, and only read afterwards; everything a
// flight changes lives in its own simulation (vessel records, clock, wind, call log) or in
// the thread's host context. So runs on different threads never touch the same memory, and a
// run's result depends on its inputs alone.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace sim::cli {

using ThreadStarter = std::function<std::thread(const std::function<void()>&)>;

struct SweepOptions {
  std::string scenario;     // empty: the bundled default descent
  std::string root;         // empty: the add-on tree next to the executable
  std::string dispersions;  // empty: the bundled example beside the default descent
  std::uint64_t runs = 0;
  std::uint64_t seed = 1;
  unsigned jobs = 0;  // 0: one per core
  std::string shard;  // "K/M": only runs i with i mod M = K
  std::string out;
  std::optional<long long> only;  // fly that run alone with fly's outputs
  double dt_s = 0.01;
  // Starts one of the sweep's threads; empty: std::thread. A test stands in one that fails.
  ThreadStarter startThread;
};

inline constexpr const char* defaultDispersions = "Scenarios/Nerova/Descent.dispersions";

// Exit code: 0 done (failed runs are reported, not an error), 2 bad input or usage, 1 a
// failure inside the tool. With `showProgress`, a progress line goes to `out` as runs finish.
int runSweep(const SweepOptions& options, std::ostream& out, std::ostream& err, bool showProgress);

}  // namespace sim::cli
