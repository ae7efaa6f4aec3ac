// Joins the result folders of a sweep's shards into the files the sweep flown in one piece
// writes, byte for byte, streaming: each shard's runs.csv is read twice, once to check it and
// once to interleave its rows, so memory does not grow with the number of runs.
//
// Refused before anything is written: an output folder that is one of the shards, shards of
// different sweeps (naming the field of sweep.txt that differs), a shard given twice, a run
// that appears twice or in the wrong shard. When shards are missing or incomplete (a task that
// failed or was killed), every one of them is named, with the command that flies exactly those
// again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/runtime/host_error.h"

namespace sim::cli {

// Shards missing or incomplete: the refusal, a line each (no line ends), that names them all
// and says what flies them again.
class IncompleteShards : public HostError {
 public:
  explicit IncompleteShards(std::vector<std::string> lines)
      : HostError(lines.front()), lines_(std::move(lines)) {}
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

struct MergedSweep {
  std::uint64_t runs = 0;
  std::size_t shards = 0;
};

MergedSweep mergeShards(const std::vector<std::string>& dirs, const std::filesystem::path& out);

}  // namespace sim::cli
