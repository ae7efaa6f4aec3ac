// The files of a sweep's result folder: runs.csv, sweep.txt (what was flown, for merging
// shards), and for a whole sweep summary.txt and footprint.svg; the folder itself and what
// it may hold are result_folder.h's.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sim::cli {

inline constexpr const char* manifestFile = "sweep.txt";
inline constexpr const char* runsFile = "runs.csv";
// What a sweep's manifest starts with.
inline constexpr const char* manifestMark = "nerova-sim sweep\n";

// The runs of one shard: those i with i mod count = index.
struct Shard {
  std::uint64_t index = 0, count = 1;
};

// "K/M"; empty: the whole sweep. Throws HostError on bad text.
Shard parseShard(const std::string& text);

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
    return manifestMark + sharedText() + "shard " + std::to_string(shard.index) + "/" +
           std::to_string(shard.count) + "\n";
  }
  std::string heading() const {
    return "sweep of " + scenarioName + " with " + dispersionsName + ": " + std::to_string(runs) +
           " runs, seed " + std::to_string(seed) + ", step " + dt + " s";
  }
};

// FNV-1a: tells whether two shards flew the same files.
std::string digestOf(std::string_view text);

// Reads sweep.txt; throws HostError naming `file` when a line is missing or bad.
Manifest parseManifest(const std::string& text, const std::string& file);

class ResultFiles;

// What a sweep writes: a shard its manifest and table, a whole sweep summary.txt and
// footprint.svg too.
std::vector<std::string> resultNames(const Shard& shard);

// Writes sweep.txt and, for a whole sweep, summary.txt and footprint.svg, drawn from the table
// as read back from its own text; then commits them with runs.csv, which holds the table.
void finishResults(ResultFiles& files, const std::filesystem::path& dir, const Manifest& manifest,
                   const std::string& runsText);

// Opens the results in `dir` (see ResultFiles), writes runs.csv and finishes them.
void writeResults(const std::filesystem::path& dir, const Manifest& manifest,
                  const std::string& runsText);

// The step as written in sweep.txt: enough digits to read back the same double.
std::string formatStep(double dt_s);

}  // namespace sim::cli
