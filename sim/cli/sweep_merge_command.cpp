#include "sim/cli/sweep_merge_command.h"

#include <ostream>

#include "sim/cli/command_options.h"
#include "sim/sweep/shard_merge.h"
#include "sim/sweep/sweep_files.h"

namespace sim::cli {
namespace {

int merge(const MergeOptions& options, std::ostream& out) {
  if (options.out.empty()) throw HostError("want --out DIR for the results");
  const MergedSweep merged = mergeShards(options.shards, options.out);
  out << "sweep merge: " << merged.runs << " runs from " << merged.shards << " shards; results in "
      << options.out << "\n";
  return 0;
}

}  // namespace

int runMerge(const MergeOptions& options, std::ostream& out, std::ostream& err) {
  return guarded("sweep merge", err, [&] { return merge(options, out); });
}

}  // namespace sim::cli
