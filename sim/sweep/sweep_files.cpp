#include "sim/sweep/sweep_files.h"

#include <climits>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>
#include <vector>

#include "sim/runtime/host_error.h"
#include "sim/runtime/line_fields.h"
#include "sim/runtime/output_set.h"
#include "sim/sweep/footprint_chart.h"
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
  if (!k || !m || *k >= *m) throw HostError("bad --shard '" + text + "': want K/M with 0 <= K < M");
  return {static_cast<std::uint64_t>(*k), static_cast<std::uint64_t>(*m)};
}

std::string readWhole(const fs::path& file, const char* what) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw HostError(std::string("cannot open ") + what, file.string());
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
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

void writeResults(const fs::path& dir, const Manifest& manifest, const std::string& runsText) {
  std::vector<std::pair<std::string, std::string>> files = {{runsFile, runsText},
                                                            {manifestFile, manifest.text()}};
  if (manifest.shard.count == 1) {
    const SweepSummary summary = summarise(parseRunTable(runsText, (dir / runsFile).string()));
    files.emplace_back("summary.txt", summaryText(summary, manifest.heading()));
    files.emplace_back("footprint.svg", footprintSvg(summary, manifest.heading()));
  }
  OutputSet outputs;  // all or none
  for (const auto& [name, text] : files) outputs.add(name, dir / name).write(text);
  outputs.commit();
}

void prepareOutDir(const std::string& out) {
  if (out.empty()) throw HostError("want --out DIR for the results");
  std::error_code error;
  fs::create_directories(out, error);
  if (!fs::is_directory(out)) throw HostError("cannot create the output folder", out);
}

std::string formatStep(double dt_s) {
  std::ostringstream text;
  text.precision(17);
  text << dt_s;
  return text.str();
}

}  // namespace sim::cli
