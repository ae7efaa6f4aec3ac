// What --trace and --plot cost on top of `nerova-sim fly` over the whole default descent:
//   FlightOutputs/None          fly with no file written (the base line);
//   FlightOutputs/Trace/10      --trace, a row per vessel every 10 steps (the default);
//   FlightOutputs/Trace/1       --trace-every 1, a row per vessel every step;
//   FlightOutputs/Plot          --plot, the SVG chart (every step sampled, then drawn).
// Reported: simulated seconds per wall second, the bytes written, and the peak memory. The
// peak is the process's; run one case at a time (--benchmark_filter) to see each one's own.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>
#include <sstream>

#include "sim/cli/fly_command.h"

namespace {

namespace fs = std::filesystem;

constexpr double bytesPerKibibyte = 1024;
constexpr double descentFlown_s = 849.86;  // the default descent, to the last landing

enum class Output { None, Trace, Plot };

void flyWith(benchmark::State& state, Output output) {
  const fs::path dir = fs::temp_directory_path() / "nerova-flight-outputs-bench";
  fs::create_directories(dir);
  sim::cli::FlyOptions options;
  options.root = NEROVA_ADDON_DIR;
  const fs::path file = dir / (output == Output::Plot ? "descent.svg" : "trace.csv");
  if (output == Output::Trace) {
    options.trace = file.string();
    options.traceEvery = state.range(0);
  }
  if (output == Output::Plot) options.plot = file.string();
  for (auto _ : state) {
    std::ostringstream out, err;
    if (sim::cli::runFly(options, out, err) != 0) {
      state.SkipWithError(err.str().c_str());
      break;
    }
  }
  state.counters["sim_s_per_wall_s"] = benchmark::Counter(
      descentFlown_s * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["file_KiB"] =
      output == Output::None ? 0 : static_cast<double>(fs::file_size(file)) / bytesPerKibibyte;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / bytesPerKibibyte;
  fs::remove_all(dir);
}

BENCHMARK_CAPTURE(flyWith, none, Output::None)
    ->Name("FlightOutputs/None")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(flyWith, trace, Output::Trace)
    ->Name("FlightOutputs/Trace")
    ->Arg(10)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(flyWith, plot, Output::Plot)
    ->Name("FlightOutputs/Plot")
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
