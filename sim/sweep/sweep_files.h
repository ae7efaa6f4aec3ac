// The files of a sweep's result folder: runs.csv, sweep.txt (what was flown, for merging
// shards), and for a whole sweep summary.txt, footprint.svg and sensitivity.svg; the folder itself
// and what it may hold are result_folder.h's.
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

// sweep.txt: what a sweep flew, the same in every shard of it but for the shard line. Names
// are the rest of their line, with backslashes and control bytes escaped (\\, \xNN), so that a
// blank stays in a name and a line break cannot end it.
//
//   nerova-sim sweep
//   scenario <digest> <name>
//   dispersions <digest> <name>
//   plugins <digest>          every file of the add-on tree's Modules/
//   addon <digest>            every file of its Config/ and Meshes/
//   seed S / runs N / dt_s D / shard K/M
struct Manifest {
  std::string scenarioName, scenarioDigest, dispersionsName, dispersionsDigest;
  std::uint64_t seed = 0, runs = 0;
  std::string dt;
  Shard shard;
  std::string pluginsDigest, addonDigest;  // recordTree()

  std::string text() const;
  std::string heading() const;  // names shown with their control bytes escaped
};

// The first field of sweep.txt in which two manifests differ, the shard's index aside
// ("plugins", "shard count"); empty when they are of one sweep.
std::string differingField(const Manifest& a, const Manifest& b);

// The digests of what flew, from the add-on tree at `root`: its plug-ins, and the rest of what
// the plug-ins and the host read (Config/, Meshes/).
void recordTree(Manifest& manifest, const std::filesystem::path& root);

// FNV-1a: tells whether two shards flew the same files.
std::string digestOf(std::string_view text);

// Reads sweep.txt; throws HostError naming `file` when a line is missing or bad.
Manifest parseManifest(const std::string& text, const std::string& file);

class ResultFiles;

// What a sweep writes: a shard its manifest and table, a whole sweep summary.txt,
// footprint.svg and sensitivity.svg too.
std::vector<std::string> resultNames(const Shard& shard);

// Writes summary.txt, footprint.svg and sensitivity.svg from `summary` into `files`.
struct SweepSummary;
void writeSummaryFiles(ResultFiles& files, const SweepSummary& summary, const std::string& heading);

// Writes sweep.txt and, for a whole sweep, the summary's files from `summary` (the table's, as
// read back from its text; null for a shard); then commits them with runs.csv, which holds
// the table.
void finishResults(ResultFiles& files, const Manifest& manifest, const SweepSummary* summary);

// The step as written in sweep.txt: enough digits to read back the same double.
std::string formatStep(double dt_s);

}  // namespace sim::cli
