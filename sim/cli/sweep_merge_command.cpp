/*
 * Runs the shard merge behind a command-line entry that turns the outcome into an exit code. The
 * inner function does the work and prints one summary line; the outer one runs it under the shared
 * guard and handles refused shards itself.
 */
#include "sim/cli/sweep_merge_command.h"

#include <ostream>

#include "sim/cli/command_options.h"
#include "sim/outputs/terminal_text.h"
#include "sim/sweep/shard_merge.h"

namespace sim::cli {
namespace {

int merge(const MergeOptions& options, std::ostream& out) {
  // Checked before any shard is merged.
  if (options.out.empty()) throw HostError("want --out DIR for the results");
  const MergedSweep merged = mergeShards(options.shards, options.out);
  out << "sweep merge: " << merged.runs << " runs from " << merged.shards << " shards; results in "
      << terminalText(options.out) << "\n";
  return 0;
}

}  // namespace

int runMerge(const MergeOptions& options, std::ostream& out, std::ostream& err) {
  return guarded("sweep merge", err, [&] {
    // Caught inside the guard so that a refusal with several lines is printed whole; the command
    // name precedes the first line only.
    try {
      return merge(options, out);
    } catch (const IncompleteShards& refusal) {
      err << "nerova-sim sweep merge: ";
      for (const std::string& line : refusal.lines()) err << terminalText(line) << "\n";
      return 2;
    }
  });
}

}  // namespace sim::cli
