#include "sim/cli/sweep_merge_command.h"

#include <filesystem>
#include <ostream>

#include "sim/cli/command_options.h"
#include "sim/outputs/terminal_text.h"
#include "sim/runtime/host_error.h"
#include "sim/runtime/input_file.h"
#include "sim/sweep/result_folder.h"
#include "sim/sweep/run_table.h"
#include "sim/sweep/sweep_files.h"

namespace sim::cli {
namespace {

namespace fs = std::filesystem;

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

}  // namespace

int runMerge(const MergeOptions& options, std::ostream& out, std::ostream& err) {
  return guarded("sweep merge", err, [&] { return merge(options, out); });
}

}  // namespace sim::cli
