// Cost of one call of the capsule's coefficient function over a spread of angles of attack,
// against two references measured in the same run:
//   - literal: slopes worked out afresh at every call, the segment found by walking the
//     breakpoints, as a first reading of the table's rule would do it;
//   - floor: only the final interpolation, with the segment already known.
// Two spreads: "host", angles over [-pi, pi] as the host's atan2 hands them over, and "wide",
// over [-3.5, 3.5] rad with a tenth of them beyond the table's ends. At the end it prints, for
// each spread, time(airfoilCoefficients) / time(floor) and time(literal) / time(floor), each
// from the fastest repetition.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "capsule/airfoil_coefficients.h"
#include "capsule/airfoil_table.h"
#include "module/module_frame.h"

namespace {

using capsule::breakpoint_deg;
using capsule::breakpointCount;
using capsule::dragTable;
using capsule::liftTable;
using capsule::momentTable;
using capsule::segmentCount;

// Process-wide arrays of the literal version: breakpoints filled once, slopes at every call.
bool literalBreakpointsReady = false;
double literalBreakpoint_rad[breakpointCount];
double literalLiftSlope[segmentCount], literalMomentSlope[segmentCount],
    literalDragSlope[segmentCount];

__attribute__((noinline)) void literalCoefficients(double aoa, double, double, double* lift,
                                                   double* moment, double* drag) {
  if (!literalBreakpointsReady) {
    literalBreakpointsReady = true;
    for (int j = 0; j < breakpointCount; ++j)
      literalBreakpoint_rad[j] = breakpoint_deg[j] * module::radPerDegree;
  }
  for (int i = 0; i < segmentCount; ++i) {
    const double width = literalBreakpoint_rad[i + 1] - literalBreakpoint_rad[i];
    literalLiftSlope[i] = (liftTable[i + 1] - liftTable[i]) / width;
    literalMomentSlope[i] = (momentTable[i + 1] - momentTable[i]) / width;
    literalDragSlope[i] = (dragTable[i + 1] - dragTable[i]) / width;
  }
  int i = 0;
  while (i < segmentCount - 1 && !(literalBreakpoint_rad[i + 1] >= aoa)) ++i;
  const double offset = aoa - literalBreakpoint_rad[i];
  *lift = offset * literalLiftSlope[i] + liftTable[i];
  *moment = offset * literalMomentSlope[i] + momentTable[i];
  *drag = offset * literalDragSlope[i] + dragTable[i];
}

// Breakpoints and slopes of the floor, filled before any measurement.
double floorBreakpoint_rad[breakpointCount];
double floorLiftSlope[segmentCount], floorMomentSlope[segmentCount], floorDragSlope[segmentCount];

__attribute__((noinline)) void floorInterpolation(double aoa, int i, double* lift, double* moment,
                                                  double* drag) {
  const double offset = aoa - floorBreakpoint_rad[i];
  *lift = offset * floorLiftSlope[i] + liftTable[i];
  *moment = offset * floorMomentSlope[i] + momentTable[i];
  *drag = offset * floorDragSlope[i] + dragTable[i];
}

constexpr std::size_t angleCount = 1024;  // a power of two: the index wraps with a mask

struct Spread {
  const char* name;
  double halfWidth_rad;
};
constexpr Spread spreads[] = {{"host", 3.14159265358979}, {"wide", 3.5}};

struct Workload {
  std::vector<double> aoa_rad;
  std::vector<int> segment;  // for the floor
};

void fillFloorTable() {
  double unused;
  literalCoefficients(0, 0, 0, &unused, &unused, &unused);
  std::copy(std::begin(literalBreakpoint_rad), std::end(literalBreakpoint_rad),
            floorBreakpoint_rad);
  std::copy(std::begin(literalLiftSlope), std::end(literalLiftSlope), floorLiftSlope);
  std::copy(std::begin(literalMomentSlope), std::end(literalMomentSlope), floorMomentSlope);
  std::copy(std::begin(literalDragSlope), std::end(literalDragSlope), floorDragSlope);
}

// Angles drawn uniformly over the spread, in a fixed pseudo-random order, so that neither the
// segment nor a branch repeats in a pattern.
Workload makeWorkload(const Spread& spread) {
  Workload built;
  std::mt19937_64 random(20260425);
  std::uniform_real_distribution<double> angle(-spread.halfWidth_rad, spread.halfWidth_rad);
  for (std::size_t n = 0; n < angleCount; ++n) {
    const double aoa = angle(random);
    int i = 0;
    while (i < segmentCount - 1 && !(floorBreakpoint_rad[i + 1] >= aoa)) ++i;
    built.aoa_rad.push_back(aoa);
    built.segment.push_back(i);
  }
  return built;
}

const Workload& workload(std::int64_t spread) {
  static const std::vector<Workload> all = [] {
    fillFloorTable();
    std::vector<Workload> built;
    for (const Spread& s : spreads) built.push_back(makeWorkload(s));
    return built;
  }();
  return all[static_cast<std::size_t>(spread)];
}

constexpr double mach = 0.8, reynolds = 4e7;

void BM_airfoilCoefficients(benchmark::State& state) {
  const Workload& w = workload(state.range(0));
  double lift, moment, drag;
  std::size_t n = 0;
  for (auto _ : state) {
    capsule::airfoilCoefficients(w.aoa_rad[n], mach, reynolds, &lift, &moment, &drag);
    benchmark::DoNotOptimize(lift);
    benchmark::DoNotOptimize(moment);
    benchmark::DoNotOptimize(drag);
    n = (n + 1) & (angleCount - 1);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_literal(benchmark::State& state) {
  const Workload& w = workload(state.range(0));
  double lift, moment, drag;
  std::size_t n = 0;
  for (auto _ : state) {
    literalCoefficients(w.aoa_rad[n], mach, reynolds, &lift, &moment, &drag);
    benchmark::DoNotOptimize(lift);
    benchmark::DoNotOptimize(moment);
    benchmark::DoNotOptimize(drag);
    n = (n + 1) & (angleCount - 1);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_floor(benchmark::State& state) {
  const Workload& w = workload(state.range(0));
  double lift, moment, drag;
  std::size_t n = 0;
  for (auto _ : state) {
    floorInterpolation(w.aoa_rad[n], w.segment[n], &lift, &moment, &drag);
    benchmark::DoNotOptimize(lift);
    benchmark::DoNotOptimize(moment);
    benchmark::DoNotOptimize(drag);
    n = (n + 1) & (angleCount - 1);
  }
  state.SetItemsProcessed(state.iterations());
}

double fastest(const std::vector<double>& times) {
  return *std::min_element(times.begin(), times.end());
}

constexpr int repetitions = 9;
void configure(benchmark::internal::Benchmark* b) {
  for (std::size_t spread = 0; spread < std::size(spreads); ++spread)
    b->Arg(static_cast<std::int64_t>(spread));
  b->ArgName("spread")->Repetitions(repetitions)->ComputeStatistics("min", fastest);
}
BENCHMARK(BM_floor)->Apply(configure);
BENCHMARK(BM_airfoilCoefficients)->Apply(configure);
BENCHMARK(BM_literal)->Apply(configure);

// The console report, remembering the "min" statistic of each benchmark and spread: its
// fastest repetition, in ns per call.
class FastestRunReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min" && !run.error_occurred)
        fastest_ns[{run.run_name.function_name, run.run_name.args}] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::pair<std::string, std::string>, double> fastest_ns;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  FastestRunReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  for (std::size_t spread = 0; spread < std::size(spreads); ++spread) {
    const std::string arg = "spread:" + std::to_string(spread);
    const auto& t = reporter.fastest_ns;
    auto at = [&](const char* name) {
      auto found = t.find({name, arg});
      return found == t.end() ? 0.0 : found->second;
    };
    const double floor_ns = at("BM_floor"), function_ns = at("BM_airfoilCoefficients"),
                 literal_ns = at("BM_literal");
    if (floor_ns == 0 || function_ns == 0 || literal_ns == 0) continue;
    std::printf(
        "\n%s spread, fastest ns per call: floor %.3f, airfoilCoefficients %.3f, "
        "literal %.3f\n",
        spreads[spread].name, floor_ns, function_ns, literal_ns);
    std::printf("  airfoilCoefficients / floor = %.3f (goal: at most 1.2)\n",
                function_ns / floor_ns);
    std::printf("  literal / floor             = %.3f\n", literal_ns / floor_ns);
  }
  return 0;
}
