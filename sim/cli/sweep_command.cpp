#include "sim/cli/sweep_command.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <thread>

#include "sim/cli/addon_root.h"
#include "sim/cli/descent_run.h"
#include "sim/cli/dispersed_start.h"
#include "sim/cli/dispersion_file.h"
#include "sim/cli/fly_command.h"
#include "sim/cli/footprint_chart.h"
#include "sim/cli/progress_line.h"
#include "sim/cli/run_table.h"
#include "sim/cli/sweep_summary.h"
#include "sim/runtime/host_error.h"
#include "sim/runtime/output_set.h"
#include "sim/scenario/line_fields.h"
#include "sim/scenario/scenario_file.h"
#include "sim/sweep/sensitivity_chart.h"

namespace sim::cli {
namespace {

namespace fs = std::filesystem;

constexpr auto progressInterval = std::chrono::milliseconds(250);
constexpr const char* manifestFile = "sweep.txt";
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
  if (!k || !m || *k >= *m) throw HostError("bad --shard '" + text + "': want K/M with 0 <= K < M");
  return {static_cast<std::uint64_t>(*k), static_cast<std::uint64_t>(*m)};
}

std::string readWhole(const fs::path& file, const char* what) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw HostError(std::string("cannot open ") + what, file.string());
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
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

// Writes runs.csv and sweep.txt; for a whole sweep also summary.txt and footprint.svg, drawn
// from the table as read back from its own text.
void writeResults(const fs::path& dir, const Manifest& manifest, const std::string& runsText) {
  std::vector<std::pair<std::string, std::string>> files = {{runsFile, runsText},
                                                            {manifestFile, manifest.text()}};
  if (manifest.shard.count == 1) {
    const SweepSummary summary = summarise(parseRunTable(runsText, (dir / runsFile).string()));
    files.emplace_back("summary.txt", summaryText(summary, manifest.heading()));
    files.emplace_back("footprint.svg", footprintSvg(summary, manifest.heading()));
    files.emplace_back("sensitivity.svg", sensitivitySvg(summary, manifest.heading()));
  }
  OutputSet outputs;  // all or none
  for (const auto& [name, text] : files) outputs.add(name, dir / name).write(text);
  outputs.commit();
}

void prepareOutDir(const std::string& out) {
  if (out.empty()) throw HostError("want --out DIR for the results");
  std::error_code error;
  fs::create_directories(out, error);
  if (!fs::is_directory(out)) throw HostError("cannot create the output folder", out);
}

std::string formatStep(double dt_s) {
  std::ostringstream text;
  text.precision(17);
  text << dt_s;
  return text.str();
}

// Flies the runs given on `jobs` threads; each row is written into its own slot.
std::vector<std::string> flyRuns(const Simulation& modules, const SweepScenario& scenario,
                                 const Dispersions& dispersions, std::uint64_t seed,
                                 const std::vector<std::uint64_t>& runs, unsigned jobs,
                                 const std::vector<std::string>& vesselNames,
                                 const LandingFrame& frame, ProgressLine& progress) {
  std::vector<std::string> lines(runs.size());
  std::atomic<std::size_t> next{0}, done{0};
  auto work = [&] {
    for (std::size_t at = next++; at < runs.size(); at = next++) {
      const RunInputs inputs = drawRunInputs(dispersions, seed, runs[at]);
      const RunOutcome outcome = flyRun(modules, scenario, inputs);
      lines[at] = runTableLine(runRow(runs[at], inputs, outcome, vesselNames, frame));
      progress.ranOne(runs[at], statusName(outcome.status));
      ++done;
    }
  };
  std::vector<std::thread> workers;
  for (unsigned j = 0; j < jobs; ++j) workers.emplace_back(work);
  while (done.load() < runs.size()) {
    progress.show(done.load());
    std::this_thread::sleep_for(progressInterval);
  }
  for (auto& worker : workers) worker.join();
  progress.finish();
  return lines;
}

// The cores this process may run on (a batch job's share of its node), at least 1.
unsigned usableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

int sweep(const SweepOptions& options, std::ostream& out, bool showProgress) {
  if (options.runs == 0) throw HostError("want --runs N with N >= 1");
  if (options.runs > LLONG_MAX || options.seed > LLONG_MAX)
    throw HostError("--runs and --seed go up to " + std::to_string(LLONG_MAX));
  checkStep(options.dt_s);
  if (options.only >= 0 && static_cast<std::uint64_t>(options.only) >= options.runs)
    throw HostError("--only " + std::to_string(options.only) + " is not a run of --runs " +
                    std::to_string(options.runs));
  const Shard shard = parseShard(options.shard);
  const fs::path root = resolveAddonRoot(options.root);
  const fs::path scenarioFile = resolveScenario(options.scenario, root);
  const fs::path dispersionsFile = options.dispersions.empty()
                                       ? root / defaultDispersions
                                       : resolveScenario(options.dispersions, root);
  std::string dispersionsText;
  const Dispersions dispersions = loadDispersions(dispersionsFile.string(), &dispersionsText);

  if (options.only >= 0) {
    FlyOptions fly;
    fly.scenario = scenarioFile.string();
    fly.root = root.string();
    fly.dt_s = options.dt_s;
    const RunInputs inputs =
        drawRunInputs(dispersions, options.seed, static_cast<std::uint64_t>(options.only));
    fly.prepareStart = [inputs](Simulation& simulation) { applyRunInputs(simulation, inputs); };
    return runFly(fly, out, out);
  }
  prepareOutDir(options.out);

  SweepScenario scenario{readWhole(scenarioFile, "scenario file"), scenarioFile.string(), root,
                         options.dt_s, maxFlight_s};
  // Loads every module once, before any thread starts, and keeps them loaded.
  Simulation modules(root / "Modules");
  modules.calls().enabled = false;
  const ScenarioDocument document =
      loadScenarioText(modules, scenario.text, scenario.fileName, root);
  refuseStuckClock(document, modules, options.dt_s, modules.time_s + maxFlight_s);
  const RunOutcome reference = flyRun(modules, scenario, {});
  if (reference.status != RunStatus::Ok)
    throw HostError("the undispersed flight does not land: " + reference.detail, scenario.fileName);
  std::vector<std::string> vesselNames;
  for (const VesselOutcome& vessel : reference.vessels) vesselNames.push_back(vessel.name);
  const LandingFrame frame = landingFrameAt(reference.vessels.front().pos_planet);

  std::vector<std::uint64_t> runs;
  for (std::uint64_t i = shard.index; i < options.runs; i += shard.count) runs.push_back(i);
  const unsigned cores = usableCores();
  const unsigned jobs = static_cast<unsigned>(std::min<std::uint64_t>(
      options.jobs == 0 ? cores : options.jobs, std::max<std::size_t>(1, runs.size())));
  ProgressLine progress(out, showProgress, runs.size());
  const auto start = std::chrono::steady_clock::now();
  const std::vector<std::string> lines = flyRuns(modules, scenario, dispersions, options.seed, runs,
                                                 jobs, vesselNames, frame, progress);
  const double elapsed_s =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  std::string runsText = runTableHeader(vesselNames);
  std::size_t failed = 0;
  for (const std::string& line : lines) {
    runsText += line;
    if (line.find(",ok,") == std::string::npos) ++failed;
  }
  const Manifest manifest{scenarioFile.filename().string(),
                          digestOf(scenario.text),
                          dispersionsFile.filename().string(),
                          digestOf(dispersionsText),
                          options.seed,
                          options.runs,
                          formatStep(options.dt_s),
                          shard};
  writeResults(options.out, manifest, runsText);
  char rate[64];
  std::snprintf(rate, sizeof rate, "%.1f s, %.1f runs/s", elapsed_s,
                elapsed_s > 0 ? static_cast<double>(runs.size()) / elapsed_s : 0.0);
  out << "sweep: " << runs.size() << " runs flown, " << failed << " failed, on " << jobs
      << " threads in " << rate << "; results in " << options.out << "\n";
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
  shard.manifest = parseManifest(readWhole(manifestPath, "sweep manifest"), manifestPath.string());
  const std::string text = readWhole(runsPath, "runs table");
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
  prepareOutDir(options.out);
  Manifest whole = manifest;
  whole.shard = {};
  writeResults(options.out, whole, runsText);
  out << "sweep merge: " << manifest.runs << " runs from " << shards.size()
      << " shards; results in " << options.out << "\n";
  return 0;
}

template <class F>
int guarded(const char* command, std::ostream& err, F&& f) {
  try {
    return f();
  } catch (const HostError& error) {
    err << (error.file().empty() ? std::string("nerova-sim ") + command + ": " : "")
        << error.where() << "\n";
    return 2;
  } catch (const std::exception& error) {
    err << "nerova-sim: internal failure: " << error.what() << "\n";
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
