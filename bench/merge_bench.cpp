// sweep merge of two shards of 10^4, 10^5 and 10^6 runs in all (rows written here, of two
// vessels, every status ok): seconds, nanoseconds per row and the merge's peak memory. Each
// merge runs in a child process of its own, so that peak_rss_mb is the merge's alone (the
// kernel's high-water mark of the child's resident memory); linear time shows as a flat
// ns_per_row, bounded memory as a peak_rss_mb that does not grow with the rows.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "sim/sweep/run_table.h"
#include "sim/sweep/shard_merge.h"
#include "sim/sweep/sweep_files.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t shardCount = 2;

// A row as a sweep writes it, with values spread as a sweep's are.
sim::cli::RunRow syntheticRow(std::uint64_t run) {
  const double x = static_cast<double>(run);
  sim::cli::RunRow row;
  row.run = run;
  row.inputs.altitude_m = 30 * std::sin(x * 0.37);
  row.inputs.speed_m_s = 2 * std::cos(x * 0.71);
  row.inputs.tilt_deg = 5 * std::sin(x * 1.13);
  row.inputs.tiltAxis_deg = std::fmod(x * 47.0, 360.0);
  row.inputs.windEast_m_s = 5 * std::sin(x * 0.19);
  row.inputs.windNorth_m_s = 5 * std::cos(x * 0.23);
  for (int v = 0; v < 2; ++v)
    row.vessels.push_back({60 + std::sin(x), -17 - std::cos(x * 0.5), 18 + std::sin(x * 0.3),
                           40 * row.inputs.windEast_m_s, 40 * row.inputs.windNorth_m_s, true});
  row.status = "ok";
  return row;
}

void writeShards(const fs::path& dir, std::uint64_t runs) {
  for (std::uint64_t k = 0; k < shardCount; ++k) {
    const fs::path shard = dir / ("shard" + std::to_string(k));
    fs::create_directories(shard);
    sim::cli::Manifest manifest;
    manifest.scenarioName = "Bench.scn";
    manifest.scenarioDigest = manifest.dispersionsDigest = "0";
    manifest.dispersionsName = "bench.dispersions";
    manifest.pluginsDigest = manifest.addonDigest = "0";
    manifest.seed = 1;
    manifest.runs = runs;
    manifest.dt = "0.01";
    manifest.shard = {k, shardCount};
    std::ofstream(shard / sim::cli::manifestFile) << manifest.text();
    std::ofstream table(shard / sim::cli::runsFile);
    table << sim::cli::runTableHeader({"Nerova", "NerovaShield"});
    for (std::uint64_t run = k; run < runs; run += shardCount)
      table << sim::cli::runTableLine(syntheticRow(run));
  }
}

void merge(benchmark::State& state) {
  const auto runs = static_cast<std::uint64_t>(state.range(0));
  const fs::path dir =
      fs::temp_directory_path() / ("nerova-merge-bench-" + std::to_string(getpid()));
  writeShards(dir, runs);
  double peak_mb = 0, elapsed_s = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
      try {
        sim::cli::mergeShards({(dir / "shard0").string(), (dir / "shard1").string()},
                              dir / "merged");
        _exit(0);
      } catch (...) {
        _exit(1);
      }
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    elapsed_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(elapsed_s);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the merge failed");
    peak_mb = static_cast<double>(usage.ru_maxrss) / 1024;  // KiB
  }
  state.counters["peak_rss_mb"] = peak_mb;
  state.counters["ns_per_row"] = 1e9 * elapsed_s / static_cast<double>(runs);
  fs::remove_all(dir);
}

}  // namespace

BENCHMARK(merge)
    ->Name("Merge")
    ->ArgName("runs")
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
