// The files of a sweep's result folder: runs.csv, sweep.txt (what was flown, for merging
// shards), and for a whole sweep summary.txt, footprint.svg and sensitivity.svg.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace sim {
class OutputSet;
}

namespace sim::cli {

struct SweepSummary;

inline constexpr const char* manifestFile = "sweep.txt";
inline constexpr const char* runsFile = "runs.csv";
inline constexpr const char* manifestMark = "nerova-sim sweep\n";  // sweep.txt's first line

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

// Throws HostError when the file cannot be read; `what` names it in the message.
std::string readWhole(const std::filesystem::path& file, const char* what);

// FNV-1a: tells whether two shards flew the same files.
std::string digestOf(std::string_view text);

// Reads sweep.txt; throws HostError naming `file` when a line is missing or bad.
Manifest parseManifest(const std::string& text, const std::string& file);

// Writes runs.csv and sweep.txt; for a whole sweep also summary.txt, footprint.svg and
// sensitivity.svg, drawn from the table as read back from its own text.
void writeResults(const std::filesystem::path& dir, const Manifest& manifest,
                  const std::string& runsText);

// Adds summary.txt, footprint.svg and sensitivity.svg to `outputs`, written from `summary`.
void writeSummaryFiles(OutputSet& outputs, const std::filesystem::path& dir,
                       const SweepSummary& summary, const std::string& heading);

// Creates the --out folder; throws HostError when none is named or it cannot be made.
void prepareOutDir(const std::string& out);

// The step as written in sweep.txt: enough digits to read back the same double.
std::string formatStep(double dt_s);

}  // namespace sim::cli
