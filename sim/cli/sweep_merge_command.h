// `nerova-sim sweep merge`: joins the result folders of a sweep's shards into the files the
// sweep flown in one piece writes.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace sim::cli {

struct MergeOptions {
  std::vector<std::string> shards;
  std::string out;
};

// Exit code: 0 done, 2 bad input or usage, 1 a failure inside the tool.
int runMerge(const MergeOptions& options, std::ostream& out, std::ostream& err);

}  // namespace sim::cli
