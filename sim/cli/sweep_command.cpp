/*
 * Flies many dispersed descents in parallel and writes their results into one folder. sweep checks
 * the options and files, loads the modules and flies one undispersed reference run, which must
 * land and which supplies the vessel names and the landing frame for the rows that follow. flyRuns
 * then lets worker threads take run numbers from a shared counter, while a RowQueue puts their
 * finished rows back in order before they reach the table. The manifest and any summary are
 * finished after the workers have joined. With --only, a single run goes through runFly instead,
 * before the result folder is opened.
 */
#include "sim/cli/sweep_command.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <system_error>
#include <thread>

#include "sim/cli/command_options.h"
#include "sim/cli/fly_command.h"
#include "sim/outputs/terminal_text.h"
#include "sim/runtime/host_error.h"
#include "sim/runtime/input_file.h"
#include "sim/scenario/scenario_file.h"
#include "sim/sweep/descent_run.h"
#include "sim/sweep/dispersed_start.h"
#include "sim/sweep/dispersion_file.h"
#include "sim/sweep/progress_line.h"
#include "sim/sweep/result_folder.h"
#include "sim/sweep/run_table.h"
#include "sim/sweep/sweep_files.h"
#include "sim/sweep/sweep_summary.h"

namespace sim::cli {
namespace {

namespace fs = std::filesystem;

constexpr auto progressInterval = std::chrono::milliseconds(250);

// Starts up to `wanted` threads, as many as the system gives; says so when it gives fewer, and
// throws HostError when it gives none.
std::vector<std::thread> startWorkers(unsigned wanted, const std::function<void()>& work,
                                      const ThreadStarter& start, std::ostream& out) {
  std::vector<std::thread> workers;
  for (unsigned j = 0; j < wanted; ++j) {
    try {
      workers.push_back(start ? start(work) : std::thread(work));
    } catch (const std::system_error& error) {
      // With at least one thread the work still gets done, only more slowly, as the workers share
      // one counter and no run belongs to a given thread.
      if (workers.empty()) throw HostError(std::string("cannot start a thread: ") + error.what());
      out << "sweep: " << workers.size() << " of " << wanted
          << " threads started (the system gave no more: " << error.what() << ")\n";
      break;
    }
  }
  return workers;
}

// Rows that finished ahead of runs still flying wait here, so that the table is written in run
// order as it goes; the first failure to write stops every thread.
class RowQueue {
 public:
  explicit RowQueue(std::function<void(const std::string&)> write) : write_(std::move(write)) {}
  void finished(std::uint64_t k, std::string row) {
    const std::lock_guard lock(mutex_);
    // After a failed write the later rows are dropped, because writing them would leave a gap in
    // the table.
    if (failure_) return;
    waiting_.emplace(k, std::move(row));
    try {
      // Suppose runs 2 and 1 finish before run 0: both wait, and when 0 arrives this loop writes
      // 0, 1 and 2 and leaves next_ at 3. write_ is called with the mutex held, so rows come one
      // at a time whichever thread brings them.
      for (auto first = waiting_.begin(); first != waiting_.end() && first->first == next_;
           first = waiting_.erase(first), ++next_)
        write_(first->second);
    } catch (...) {
      // This runs on a worker thread, where an escaping exception would end the process, so it is
      // kept for rethrow.
      failure_ = std::current_exception();
    }
  }
  bool failed() {
    const std::lock_guard lock(mutex_);
    return failure_ != nullptr;
  }
  void rethrow() {
    // Read without the lock, so this is to be called after the workers have joined.
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  std::function<void(const std::string&)> write_;
  std::mutex mutex_;
  std::map<std::uint64_t, std::string> waiting_;
  std::uint64_t next_ = 0;
  std::exception_ptr failure_;
};

// failed is raised under the queue's lock and read after the join; threads is the number that
// started, which may be below the number asked for.
struct FlownRuns {
  std::uint64_t failed = 0;
  unsigned threads = 0;
};

// Flies the shard's runs on up to `jobs` threads, each run drawn when a thread takes it, and
// hands each row to `write` in run order.
FlownRuns flyRuns(const Simulation& modules, const SweepScenario& scenario,
                  const Dispersions& dispersions, std::uint64_t seed, const ShardRuns& runs,
                  unsigned jobs, const ThreadStarter& start,
                  const std::vector<std::string>& vesselNames, const LandingFrame& frame,
                  const std::function<void(const std::string&)>& write, std::ostream& out,
                  ProgressLine& progress) {
  FlownRuns flown;
  RowQueue queue([&](const std::string& row) {
    write(row);
    if (row.find(",ok,") == std::string::npos) ++flown.failed;
  });
  std::atomic<std::uint64_t> next{0}, done{0};
  std::atomic<bool> stop{false};
  auto work = [&] {
    // next++ hands each k to one thread only. stop is looked at between runs, so a run already
    // begun is finished before its thread ends.
    for (std::uint64_t k = next++; k < runs.count && !stop; k = next++) {
      const std::uint64_t run = runs.run(k);
      const RunInputs inputs = drawRunInputs(dispersions, seed, run);
      const RunOutcome outcome = flyRun(modules, scenario, inputs);
      queue.finished(k, runTableLine(runRow(run, inputs, outcome, vesselNames, frame)));
      progress.ranOne(run, statusName(outcome.status));
      // Counted after the row is queued, so when done reaches runs.count every row has been
      // through the queue.
      ++done;
    }
  };
  std::vector<std::thread> workers = startWorkers(jobs, work, start, out);
  flown.threads = static_cast<unsigned>(workers.size());
  while (done.load() < runs.count && !queue.failed()) {
    progress.show(done.load());
    std::this_thread::sleep_for(progressInterval);
  }
  // After a failed write this keeps the workers from taking further runs; when all runs are done
  // it changes nothing.
  stop = true;
  for (auto& worker : workers) worker.join();
  progress.finish();
  // The throw waits for the join: destroying a joinable std::thread would end the process, and the
  // workers use the locals of this function.
  queue.rethrow();
  return flown;
}

// Run `--only` alone, as fly flies it, with fly's outputs.
int flyOnly(const SweepOptions& options, const fs::path& scenarioFile, const fs::path& root,
            const Dispersions& dispersions, std::ostream& out) {
  FlyOptions fly;
  fly.scenario = scenarioFile.string();
  fly.root = root.string();
  fly.dt_s = options.dt_s;
  // The same dispersions, seed and run number go into the draw as in a full sweep. checkOptions
  // has already refused a negative number, so the cast keeps the value.
  const RunInputs inputs =
      drawRunInputs(dispersions, options.seed, static_cast<std::uint64_t>(*options.only));
  fly.prepareStart = [inputs](Simulation& simulation) { applyRunInputs(simulation, inputs); };
  return runFly(fly, out, out);
}

void checkOptions(const SweepOptions& options) {
  if (options.runs == 0) throw HostError("want --runs N with N >= 1");
  if (options.runs > LLONG_MAX || options.seed > LLONG_MAX)
    throw HostError("--runs and --seed go up to " + std::to_string(LLONG_MAX));
  checkStep(options.dt_s);
  // With --runs 100 the valid numbers are 0 to 99. The sign is tested before the cast, which would
  // turn -1 into a huge number.
  if (options.only &&
      (*options.only < 0 || static_cast<std::uint64_t>(*options.only) >= options.runs))
    throw HostError("--only " + std::to_string(*options.only) + " is not a run of --runs " +
                    std::to_string(options.runs) + ": want 0 to " +
                    std::to_string(options.runs - 1));
}

// The cores this process may run on (a batch job's share of its node), at least 1.
unsigned usableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  // hardware_concurrency may return 0 when the count is unknown, hence the floor of 1.
  return std::max(1u, std::thread::hardware_concurrency());
}

int sweep(const SweepOptions& options, std::ostream& out, bool showProgress) {
  checkOptions(options);
  const Shard shard = parseShard(options.shard);
  const fs::path root = resolveAddonRoot(options.root);
  const fs::path scenarioFile = resolveScenario(options.scenario, root);
  const fs::path dispersionsFile = options.dispersions.empty()
                                       ? root / defaultDispersions
                                       : resolveScenario(options.dispersions, root);
  std::string dispersionsText;
  const Dispersions dispersions = loadDispersions(dispersionsFile.string(), &dispersionsText);
  if (options.only) return flyOnly(options, scenarioFile, root, dispersions, out);

  SweepScenario scenario{readInputFile(scenarioFile, "scenario file"), scenarioFile.string(), root,
                         options.dt_s, maxFlight_s};
  ResultFolder folder(options.out);
  ResultFiles files(folder.path(), resultNames(shard));
  // Loads every module once, before any thread starts, and keeps them loaded.
  Simulation modules(root / "Modules");
  modules.calls().enabled = false;
  const ScenarioDocument document =
      loadScenarioText(modules, scenario.text, scenario.fileName, root);
  if (document.vessels.empty())
    throw HostError("the ship list holds no vessel: a sweep disperses the start of the first",
                    scenario.fileName);
  refuseStuckClock(document, modules, options.dt_s, modules.time_s + maxFlight_s);
  const RunOutcome reference = flyRun(modules, scenario, {});
  if (reference.status != RunStatus::Ok)
    throw HostError("the undispersed flight does not land: " + reference.detail, scenario.fileName);
  std::vector<std::string> vesselNames;
  const VesselOutcome* capsule = &reference.vessels.front();
  for (const VesselOutcome& vessel : reference.vessels) {
    vesselNames.push_back(vessel.name);
    if (vessel.name == dispersedVessel(modules)->name) capsule = &vessel;
  }
  const LandingFrame frame = landingFrameAt(capsule->pos_fixed);

  const ShardRuns runs = shardRuns(options.runs, shard.index, shard.count);
  const unsigned cores = usableCores();
  // More threads than runs would have nothing to do: 8 cores and 3 runs give 3 threads. The inner
  // max still asks for one thread when the shard has no runs.
  const unsigned jobs = static_cast<unsigned>(std::min<std::uint64_t>(
      options.jobs == 0 ? cores : options.jobs, std::max<std::uint64_t>(1, runs.count)));
  // The table goes to its file as it grows; a whole sweep also summarises it row by row.
  OutputFile& table = files.at(runsFile);
  // A shard sees only part of the runs, so it gets no summary of its own, and finishResults is
  // then given a null pointer.
  const bool summarised = shard.count == 1;
  TableTextSummary tableSummary((folder.path() / runsFile).string());
  const std::string header = runTableHeader(vesselNames);
  table.write(header);
  if (summarised) tableSummary.add(header);
  // Called under the queue's lock from whichever worker completes the next row, so neither table
  // nor tableSummary needs a lock of its own.
  const auto writeRow = [&](const std::string& row) {
    table.write(row);
    if (summarised) tableSummary.add(row);
  };
  ProgressLine progress(out, showProgress, runs.count);
  const auto start = std::chrono::steady_clock::now();
  const FlownRuns flown = flyRuns(modules, scenario, dispersions, options.seed, runs, jobs,
                                  options.startThread, vesselNames, frame, writeRow, out, progress);
  const double elapsed_s =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  Manifest manifest{scenarioFile.filename().string(),
                    digestOf(scenario.text),
                    dispersionsFile.filename().string(),
                    digestOf(dispersionsText),
                    options.seed,
                    options.runs,
                    formatStep(options.dt_s),
                    shard,
                    {},
                    {}};
  recordTree(manifest, root);
  const std::optional<SweepSummary> summary =
      summarised ? std::optional(tableSummary.finish()) : std::nullopt;
  finishResults(files, manifest, summary ? &*summary : nullptr);
  // Reached only when everything before it succeeded; a throw skips it.
  folder.keep();
  char rate[64];
  std::snprintf(rate, sizeof rate, "%.1f s, %.1f runs/s", elapsed_s,
                elapsed_s > 0 ? static_cast<double>(runs.count) / elapsed_s : 0.0);
  out << "sweep: " << runs.count << " runs flown, " << flown.failed << " failed, on "
      << flown.threads << " threads in " << rate << "; results in " << terminalText(options.out)
      << "\n";
  return 0;
}

}  // namespace

int runSweep(const SweepOptions& options, std::ostream& out, std::ostream& err, bool showProgress) {
  return guarded("sweep", err, [&] { return sweep(options, out, showProgress); });
}

}  // namespace sim::cli
