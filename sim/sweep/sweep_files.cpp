#include "sim/sweep/sweep_files.h"

#include <climits>
#include <cstdio>
#include <sstream>
#include <vector>

#include "sim/runtime/host_error.h"
#include "sim/runtime/line_fields.h"
#include "sim/sweep/footprint_chart.h"
#include "sim/sweep/result_folder.h"
#include "sim/sweep/run_table.h"
#include "sim/sweep/sweep_summary.h"

namespace sim::cli {

namespace fs = std::filesystem;

namespace {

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

}  // namespace

Shard parseShard(const std::string& text) {
  if (text.empty()) return {};
  const std::size_t slash = text.find('/');
  const auto k = parseInteger(std::string_view(text).substr(0, slash), 0, LLONG_MAX);
  const auto m = slash == std::string::npos
                     ? std::nullopt
                     : parseInteger(std::string_view(text).substr(slash + 1), 1, LLONG_MAX);
  if (!k || !m || *k >= *m)
    throw HostError("bad --shard " + quotedToken(text) + ": want K/M with 0 <= K < M");
  return {static_cast<std::uint64_t>(*k), static_cast<std::uint64_t>(*m)};
}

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

std::vector<std::string> resultNames(const Shard& shard) {
  if (shard.count == 1) return {manifestFile, runsFile, "summary.txt", "footprint.svg"};
  return {manifestFile, runsFile};
}

void finishResults(ResultFiles& files, const fs::path& dir, const Manifest& manifest,
                   const std::string& runsText) {
  files.at(manifestFile).write(manifest.text());
  if (manifest.shard.count == 1) {
    const SweepSummary summary = summarise(parseRunTable(runsText, (dir / runsFile).string()));
    files.at("summary.txt").write(summaryText(summary, manifest.heading()));
    files.at("footprint.svg").write(footprintSvg(summary, manifest.heading()));
  }
  files.commit();
}

void writeResults(const fs::path& dir, const Manifest& manifest, const std::string& runsText) {
  ResultFiles files(dir, resultNames(manifest.shard));
  files.at(runsFile).write(runsText);
  finishResults(files, dir, manifest, runsText);
}

std::string formatStep(double dt_s) {
  std::ostringstream text;
  text.precision(17);
  text << dt_s;
  return text.str();
}

}  // namespace sim::cli
