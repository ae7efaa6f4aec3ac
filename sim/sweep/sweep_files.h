// The files of a sweep's result folder: runs.csv, sweep.txt (what was flown, for merging
// shards), and for a whole sweep summary.txt and footprint.svg.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace sim::cli {

inline constexpr const char* manifestFile = "sweep.txt";
inline constexpr const char* runsFile = "runs.csv";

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
    return "nerova-sim sweep\n" + sharedText() + "shard " + std::to_string(shard.index) + "/" +
           std::to_string(shard.count) + "\n";
  }
  std::string heading() const {
    return "sweep of " + scenarioName + " with " + dispersionsName + ": " + std::to_string(runs) +
           " runs, seed " + std::to_string(seed) + ", step " + dt + " s";
  }
};

// Throws HostError when the file cannot be read; `what` names it in the message.
std::string readWhole(const std::filesystem::path& file, const char* what);

// FNV-1a: tells whether two shards flew the same files.
std::string digestOf(std::string_view text);

// Reads sweep.txt; throws HostError naming `file` when a line is missing or bad.
Manifest parseManifest(const std::string& text, const std::string& file);

// Writes runs.csv and sweep.txt; for a whole sweep also summary.txt and footprint.svg, drawn
// from the table as read back from its own text.
void writeResults(const std::filesystem::path& dir, const Manifest& manifest,
                  const std::string& runsText);

// Creates the --out folder; throws HostError when none is named or it cannot be made.
void prepareOutDir(const std::string& out);

// The step as written in sweep.txt: enough digits to read back the same double.
std::string formatStep(double dt_s);

}  // namespace sim::cli
