#include "sim/cli/sweep_command.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <ostream>
#include <sstream>
#include <system_error>
#include <thread>

#include "sim/cli/addon_root.h"
#include "sim/cli/descent_run.h"
#include "sim/cli/dispersed_start.h"
#include "sim/cli/dispersion_file.h"
#include "sim/cli/fly_command.h"
#include "sim/cli/footprint_chart.h"
#include "sim/cli/progress_line.h"
#include "sim/cli/result_folder.h"
#include "sim/cli/run_table.h"
#include "sim/cli/sweep_summary.h"
#include "sim/cli/terminal_text.h"
#include "sim/runtime/host_error.h"
#include "sim/runtime/input_file.h"
#include "sim/runtime/output_set.h"
#include "sim/scenario/line_fields.h"
#include "sim/scenario/scenario_file.h"

namespace sim::cli {
namespace {

namespace fs = std::filesystem;

constexpr auto progressInterval = std::chrono::milliseconds(250);
constexpr const char* manifestFile = sweepManifestFile;
constexpr const char* runsFile = "runs.csv";

struct Shard {
  std::uint64_t index = 0, count = 1;
};

Shard parseShard(const std::string& text) {
  if (text.empty()) return {};
  const std::size_t slash = text.find('/');
  const auto k = parseInteger(std::string_view(text).substr(0, slash), 0, LLONG_MAX);
  const auto m = slash == std::string::npos
                     ? std::nullopt
                     : parseInteger(std::string_view(text).substr(slash + 1), 1, LLONG_MAX);
  if (!k || !m || *k >= *m)
    throw HostError("bad --shard " + quotedToken(text) + ": want K/M with 0 <= K < M");
  return {static_cast<std::uint64_t>(*k), static_cast<std::uint64_t>(*m)};
}

// FNV-1a: tells whether two shards flew the same files.
std::string digestOf(std::string_view text) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return hex;
}

// sweep.txt: what a sweep flew, the same in every shard of it but for the shard line.
struct Manifest {
  std::string scenarioName, scenarioDigest, dispersionsName, dispersionsDigest;
  std::uint64_t seed = 0, runs = 0;
  std::string dt;
  Shard shard;

  std::string sharedText() const {
    return "scenario " + scenarioName + " " + scenarioDigest + "\ndispersions " + dispersionsName +
           " " + dispersionsDigest + "\nseed " + std::to_string(seed) + "\nruns " +
           std::to_string(runs) + "\ndt_s " + dt + "\n";
  }
  std::string text() const {
    return "nerova-sim sweep\n" + sharedText() + "shard " + std::to_string(shard.index) + "/" +
           std::to_string(shard.count) + "\n";
  }
  std::string heading() const {
    return "sweep of " + scenarioName + " with " + dispersionsName + ": " + std::to_string(runs) +
           " runs, seed " + std::to_string(seed) + ", step " + dt + " s";
  }
};

std::string lineValue(const std::string& text, const std::string& key, const std::string& file) {
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    if (line.rfind(key + " ", 0) == 0) return line.substr(key.size() + 1);
  }
  throw HostError("no '" + key + "' line: not a sweep's " + manifestFile, file);
}

Manifest parseManifest(const std::string& text, const std::string& file) {
  Manifest m;
  std::istringstream scenario(lineValue(text, "scenario", file));
  scenario >> m.scenarioName >> m.scenarioDigest;
  std::istringstream dispersions(lineValue(text, "dispersions", file));
  dispersions >> m.dispersionsName >> m.dispersionsDigest;
  const auto seed = parseInteger(lineValue(text, "seed", file), 0, LLONG_MAX);
  const auto runs = parseInteger(lineValue(text, "runs", file), 1, LLONG_MAX);
  if (!seed || !runs) throw HostError("bad seed or runs line", file);
  m.seed = static_cast<std::uint64_t>(*seed);
  m.runs = static_cast<std::uint64_t>(*runs);
  m.dt = lineValue(text, "dt_s", file);
  m.shard = parseShard(lineValue(text, "shard", file));
  return m;
}

// What a sweep writes: a shard its table and manifest, a whole sweep the summary and chart too.
std::vector<std::string> resultNames(const Shard& shard) {
  if (shard.count == 1) return {manifestFile, runsFile, "summary.txt", "footprint.svg"};
  return {manifestFile, runsFile};
}

// Writes sweep.txt and, for a whole sweep, summary.txt and footprint.svg, drawn from the table
// as read back from its own text; then commits them with runs.csv, which holds the table.
void finishResults(ResultFiles& files, const fs::path& dir, const Manifest& manifest,
                   const std::string& runsText) {
  files.at(manifestFile).write(manifest.text());
  if (manifest.shard.count == 1) {
    const SweepSummary summary = summarise(parseRunTable(runsText, (dir / runsFile).string()));
    files.at("summary.txt").write(summaryText(summary, manifest.heading()));
    files.at("footprint.svg").write(footprintSvg(summary, manifest.heading()));
  }
  files.commit();
}

void writeResults(const fs::path& dir, const Manifest& manifest, const std::string& runsText) {
  ResultFiles files(dir, resultNames(manifest.shard));
  files.at(runsFile).write(runsText);
  finishResults(files, dir, manifest, runsText);
}

std::string formatStep(double dt_s) {
  std::ostringstream text;
  text.precision(17);
  text << dt_s;
  return text.str();
}

// Starts up to `wanted` threads, as many as the system gives; says so when it gives fewer, and
// throws HostError when it gives none.
std::vector<std::thread> startWorkers(unsigned wanted, const std::function<void()>& work,
                                      const ThreadStarter& start, std::ostream& out) {
  std::vector<std::thread> workers;
  for (unsigned j = 0; j < wanted; ++j) {
    try {
      workers.push_back(start ? start(work) : std::thread(work));
    } catch (const std::system_error& error) {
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
    if (failure_) return;
    waiting_.emplace(k, std::move(row));
    try {
      for (auto first = waiting_.begin(); first != waiting_.end() && first->first == next_;
           first = waiting_.erase(first), ++next_)
        write_(first->second);
    } catch (...) {
      failure_ = std::current_exception();
    }
  }
  bool failed() {
    const std::lock_guard lock(mutex_);
    return failure_ != nullptr;
  }
  void rethrow() {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  std::function<void(const std::string&)> write_;
  std::mutex mutex_;
  std::map<std::uint64_t, std::string> waiting_;
  std::uint64_t next_ = 0;
  std::exception_ptr failure_;
};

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
    for (std::uint64_t k = next++; k < runs.count && !stop; k = next++) {
      const std::uint64_t run = runs.run(k);
      const RunInputs inputs = drawRunInputs(dispersions, seed, run);
      const RunOutcome outcome = flyRun(modules, scenario, inputs);
      queue.finished(k, runTableLine(runRow(run, inputs, outcome, vesselNames, frame)));
      ++done;
    }
  };
  std::vector<std::thread> workers = startWorkers(jobs, work, start, out);
  flown.threads = static_cast<unsigned>(workers.size());
  while (done.load() < runs.count && !queue.failed()) {
    progress.show(done.load());
    std::this_thread::sleep_for(progressInterval);
  }
  stop = true;
  for (auto& worker : workers) worker.join();
  progress.finish();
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
  if (options.only &&
      (*options.only < 0 || static_cast<std::uint64_t>(*options.only) >= options.runs))
    throw HostError("--only " + std::to_string(*options.only) + " is not a run of --runs " +
                    std::to_string(options.runs) + ": want 0 to " +
                    std::to_string(options.runs - 1));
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
  const LandingFrame frame = landingFrameAt(capsule->pos_planet);

  const ShardRuns runs = shardRuns(options.runs, shard.index, shard.count);
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const unsigned jobs = static_cast<unsigned>(std::min<std::uint64_t>(
      options.jobs == 0 ? cores : options.jobs, std::max<std::uint64_t>(1, runs.count)));
  // The table goes to its file as it grows; a whole sweep also keeps it for its summary.
  OutputFile& table = files.at(runsFile);
  std::string runsText = runTableHeader(vesselNames);
  table.write(runsText);
  const bool keepTable = shard.count == 1;
  const auto writeRow = [&](const std::string& row) {
    table.write(row);
    if (keepTable) runsText += row;
  };
  ProgressLine progress(out, showProgress, runs.count);
  const auto start = std::chrono::steady_clock::now();
  const FlownRuns flown = flyRuns(modules, scenario, dispersions, options.seed, runs, jobs,
                                  options.startThread, vesselNames, frame, writeRow, out, progress);
  const double elapsed_s =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  const Manifest manifest{scenarioFile.filename().string(),
                          digestOf(scenario.text),
                          dispersionsFile.filename().string(),
                          digestOf(dispersionsText),
                          options.seed,
                          options.runs,
                          formatStep(options.dt_s),
                          shard};
  finishResults(files, folder.path(), manifest, runsText);
  folder.keep();
  char rate[64];
  std::snprintf(rate, sizeof rate, "%.1f s, %.1f runs/s", elapsed_s,
                elapsed_s > 0 ? static_cast<double>(runs.count) / elapsed_s : 0.0);
  out << "sweep: " << runs.count << " runs flown, " << flown.failed << " failed, on "
      << flown.threads << " threads in " << rate << "; results in " << terminalText(options.out)
      << "\n";
  return 0;
}

struct ShardFiles {
  Manifest manifest;
  RunTable table;
  std::string header;
  std::string dir;
};

ShardFiles readShard(const std::string& dir) {
  ShardFiles shard;
  shard.dir = dir;
  const fs::path manifestPath = fs::path(dir) / manifestFile;
  const fs::path runsPath = fs::path(dir) / runsFile;
  shard.manifest =
      parseManifest(readInputFile(manifestPath, "sweep manifest"), manifestPath.string());
  const std::string text = readInputFile(runsPath, "runs table");
  shard.header = text.substr(0, text.find('\n') + 1);
  shard.table = parseRunTable(text, runsPath.string());
  return shard;
}

void checkSameSweep(const ShardFiles& first, const ShardFiles& other) {
  if (other.manifest.sharedText() != first.manifest.sharedText() ||
      other.manifest.shard.count != first.manifest.shard.count || other.header != first.header)
    throw HostError("not a shard of the same sweep as " + first.dir +
                        " (scenario, dispersions, seed, runs, step, shard count and vessels "
                        "must agree)",
                    (fs::path(other.dir) / manifestFile).string());
}

int merge(const MergeOptions& options, std::ostream& out) {
  if (options.shards.empty()) throw HostError("want the shard folders to merge");
  std::vector<ShardFiles> shards;
  for (const std::string& dir : options.shards) shards.push_back(readShard(dir));
  const Manifest& manifest = shards.front().manifest;
  std::vector<const ShardFiles*> byIndex(manifest.shard.count, nullptr);
  for (const ShardFiles& shard : shards) {
    checkSameSweep(shards.front(), shard);
    const ShardFiles*& slot = byIndex[shard.manifest.shard.index];
    if (slot != nullptr)
      throw HostError("shard " + std::to_string(shard.manifest.shard.index) +
                      " is given twice: " + slot->dir + " and " + shard.dir);
    slot = &shard;
  }
  std::vector<const std::string*> lines(manifest.runs, nullptr);
  for (std::uint64_t k = 0; k < manifest.shard.count; ++k) {
    if (byIndex[k] == nullptr)
      throw HostError("shard " + std::to_string(k) + "/" + std::to_string(manifest.shard.count) +
                      " is missing");
    const RunTable& table = byIndex[k]->table;
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
      const std::uint64_t run = table.rows[r].run;
      if (run >= manifest.runs || run % manifest.shard.count != k || lines[run] != nullptr)
        throw HostError("run " + std::to_string(run) + " does not belong in shard " +
                            std::to_string(k) + " or is there twice",
                        (fs::path(byIndex[k]->dir) / runsFile).string());
      lines[run] = &table.lines[r];
    }
  }
  std::string runsText = shards.front().header;
  for (std::uint64_t run = 0; run < manifest.runs; ++run) {
    if (lines[run] == nullptr)
      throw HostError("run " + std::to_string(run) + " is missing from its shard");
    runsText += *lines[run];
  }
  ResultFolder folder(options.out);
  Manifest whole = manifest;
  whole.shard = {};
  writeResults(folder.path(), whole, runsText);
  folder.keep();
  out << "sweep merge: " << manifest.runs << " runs from " << shards.size()
      << " shards; results in " << terminalText(options.out) << "\n";
  return 0;
}

template <class F>
int guarded(const char* command, std::ostream& err, F&& f) {
  try {
    return f();
  } catch (const HostError& error) {
    err << (error.file().empty() ? std::string("nerova-sim ") + command + ": " : "")
        << terminalText(error.where()) << "\n";
    return 2;
  } catch (const std::exception& error) {
    err << "nerova-sim: internal failure: " << terminalText(error.what()) << "\n";
    return 1;
  }
}

}  // namespace

int runSweep(const SweepOptions& options, std::ostream& out, std::ostream& err, bool showProgress) {
  return guarded("sweep", err, [&] { return sweep(options, out, showProgress); });
}

int runMerge(const MergeOptions& options, std::ostream& out, std::ostream& err) {
  return guarded("sweep merge", err, [&] { return merge(options, out); });
}

}  // namespace sim::cli
