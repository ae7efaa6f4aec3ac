// Sweeps of the default descent with the bundled example dispersions, in process, with no
// progress line: runs per second on 1 thread and on one thread per core, and the scaling,
// runs/s at J threads over J times runs/s at 1 thread (the aim is at least 0.85 at 8).
//   Sweep/threads:1   16 runs on one thread;
//   Sweep/threads:J   16 J runs on J threads (J: the cores, and 8 when there are more).
// runs_per_s is the command's own figure for its runs, without the module load and the
// undispersed reference flight that come before them. cpu_ms_per_run is the processor time
// the process spent per run: where it stays flat from 1 to J threads, the threads cost each
// other nothing, and a scaling below that is cores that other work on the machine held.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "sim/cli/sweep_command.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t runsOnOneThread = 16;
constexpr std::uint64_t runsPerThread = 16;

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// The rate in the command's last line: "... in 12.3 s, 45.6 runs/s; ...".
double reportedRate(const std::string& line) {
  const std::size_t unit = line.find(" runs/s");
  const std::size_t start = line.rfind(", ", unit);
  if (unit == std::string::npos || start == std::string::npos) return 0;
  return std::stod(line.substr(start + 2, unit - start - 2));
}

double oneThreadRate = 0;  // runs/s, from the 1-thread benchmark, which runs first

void sweep(benchmark::State& state) {
  const auto threads = static_cast<unsigned>(state.range(0));
  const fs::path dir = fs::temp_directory_path() / "nerova-sweep-bench";
  sim::cli::SweepOptions options;
  options.root = NEROVA_ADDON_DIR;
  options.runs = threads == 1 ? runsOnOneThread : runsPerThread * threads;
  options.jobs = threads;
  options.out = dir.string();
  double rate = 0, cpu_s = 0;
  for (auto _ : state) {
    std::ostringstream out, err;
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart_s = cpuSeconds();
    if (sim::cli::runSweep(options, out, err, false) != 0) state.SkipWithError(err.str().c_str());
    cpu_s = cpuSeconds() - cpuStart_s;
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    rate = reportedRate(out.str());
  }
  state.counters["runs_per_s"] = rate;
  state.counters["cpu_ms_per_run"] = 1e3 * cpu_s / static_cast<double>(options.runs + 1);
  state.counters["threads"] = threads;
  if (threads == 1) oneThreadRate = rate;
  if (threads > 1 && oneThreadRate > 0)
    state.counters["scaling"] = rate / (threads * oneThreadRate);
  fs::remove_all(dir);
}

void threadCounts(benchmark::internal::Benchmark* bench) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  bench->Arg(1);
  if (cores >= 8) bench->Arg(8);
  if (cores != 8 && cores > 1) bench->Arg(cores);
}

}  // namespace

BENCHMARK(sweep)
    ->Name("Sweep")
    ->ArgName("threads")
    ->Apply(threadCounts)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
