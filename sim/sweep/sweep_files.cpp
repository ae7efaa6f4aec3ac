/*
 * Writes and reads back sweep.txt, the record of what a sweep flew, and fills a sweep's result
 * folder. parseManifest() reads what Manifest::text() writes; the two share the list of keys and
 * the escaping of names, so a change to one side needs the other. Digests of the flown files go
 * into the manifest as text of fixed width, and differingField() compares them to tell whether two
 * shards belong together. finishResults() closes a sweep: manifest first, then a whole sweep's
 * summary files, then the commit.
 */
#include "sim/sweep/sweep_files.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

#include "sim/outputs/terminal_text.h"
#include "sim/runtime/host_error.h"
#include "sim/runtime/line_fields.h"
#include "sim/sweep/footprint_chart.h"
#include "sim/sweep/result_folder.h"
#include "sim/sweep/sensitivity_chart.h"
#include "sim/sweep/sweep_summary.h"

namespace sim::cli {

namespace fs = std::filesystem;

namespace {

// A name in sweep.txt: the rest of its line, with backslashes and control bytes escaped, so
// that blanks stay in the name and a line break cannot end it.
std::string escapeName(std::string_view name) {
  std::string text;
  for (const char c : name) {
    // Bytes from 0x80 up, such as those of UTF-8 letters, pass unchanged; as a signed char they
    // would be negative and be escaped like control bytes.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      text += "\\\\";
    } else if (byte < 0x20 || byte == 0x7f) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      text += hex;
    } else {
      text += c;
    }
  }
  return text;
}

// Undoes escapeName(); a backslash that starts neither of its two escapes gives nullopt, which
// parseNamed() turns into a refusal.
std::optional<std::string> unescapeName(std::string_view text) {
  std::string name;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      name += text[i];
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '\\') {
      name += '\\';
      ++i;
    } else if (i + 3 < text.size() && text[i + 1] == 'x' &&
               std::isxdigit(static_cast<unsigned char>(text[i + 2])) &&
               std::isxdigit(static_cast<unsigned char>(text[i + 3]))) {
      // Both digits were checked above, so stoi() cannot throw; "0a" gives the byte 10. Three
      // characters are skipped here and the loop's own ++i takes the fourth.
      name += static_cast<char>(std::stoi(std::string(text.substr(i + 2, 2)), nullptr, 16));
      i += 3;
    } else {
      return std::nullopt;
    }
  }
  return name;
}

// Both the keys a manifest may have and those it must have, so Manifest::text() has to write
// exactly these. Their order in the file is not checked.
constexpr const char* manifestKeys[] = {"scenario", "dispersions", "plugins", "addon",
                                        "seed",     "runs",        "dt_s",    "shard"};

// sweep.txt's lines by key, each key once.
std::map<std::string, std::string> manifestLines(const std::string& text, const std::string& file) {
  if (text.rfind(manifestMark, 0) != 0)
    throw HostError("not a sweep's " + std::string(manifestFile), file, 1);
  std::map<std::string, std::string> lines;
  std::size_t start = std::string_view(manifestMark).size();
  int number = 1;
  while (start < text.size()) {
    // Without a final line break find() gives npos; the cap makes the rest of the text the last
    // line, and the loop ends after it.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    const std::size_t blank = line.find(' ');
    const std::string key = line.substr(0, blank);
    if (std::find(std::begin(manifestKeys), std::end(manifestKeys), key) == std::end(manifestKeys))
      throw HostError("unknown line " + quotedToken(key), file, number);
    // The blank is tested first: with npos, blank + 1 would wrap to 0 and store the whole line as
    // the value. emplace() refuses a key it already holds.
    if (blank == std::string::npos || !lines.emplace(key, line.substr(blank + 1)).second)
      throw HostError("'" + key + "' given twice or without a value", file, number);
  }
  for (const char* key : manifestKeys)
    if (!lines.count(key))
      throw HostError("no '" + std::string(key) + "' line: not a sweep's " + manifestFile, file);
  return lines;
}

// "DIGEST NAME" of a file that was flown.
void parseNamed(const std::string& value, std::string& digest, std::string& name, const char* key,
                const std::string& file) {
  // Only the first blank splits, so a name keeps its own: "ab12 my file.txt" gives the digest ab12
  // and the name "my file.txt".
  const std::size_t blank = value.find(' ');
  const auto unescaped =
      blank == std::string::npos ? std::nullopt : unescapeName(value.substr(blank + 1));
  if (!unescaped) throw HostError("bad '" + std::string(key) + "' line: want DIGEST NAME", file);
  digest = value.substr(0, blank);
  name = *unescaped;
}

// FNV-1a over more bytes.
void mix(std::uint64_t& hash, std::string_view bytes) {
  for (const char c : bytes) {
    // Without the cast a negative char would be sign-extended and flip the upper bits too, and
    // digests would depend on whether the platform's char is signed.
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
}

std::string hexOf(std::uint64_t hash) {
  // Sixteen digits, leading zeros kept, and the closing zero.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return hex;
}

}  // namespace

Shard parseShard(const std::string& text) {
  if (text.empty()) return {};
  const std::size_t slash = text.find('/');
  // Without a slash substr() takes the whole text for K, and the absent M has it refused below.
  // "2/3" is the last of three shards; "3/3" is refused, since K counts from 0.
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
  mix(hash, text);
  return hexOf(hash);
}

std::string Manifest::text() const {
  return std::string(manifestMark) + "scenario " + scenarioDigest + " " + escapeName(scenarioName) +
         "\ndispersions " + dispersionsDigest + " " + escapeName(dispersionsName) + "\nplugins " +
         pluginsDigest + "\naddon " + addonDigest + "\nseed " + std::to_string(seed) + "\nruns " +
         std::to_string(runs) + "\ndt_s " + dt + "\nshard " + std::to_string(shard.index) + "/" +
         std::to_string(shard.count) + "\n";
}

// The shard is left out, so shards of one sweep and the whole sweep share one heading.
std::string Manifest::heading() const {
  return "sweep of " + terminalText(scenarioName) + " with " + terminalText(dispersionsName) +
         ": " + std::to_string(runs) + " runs, seed " + std::to_string(seed) + ", step " + dt +
         " s";
}

Manifest parseManifest(const std::string& text, const std::string& file) {
  const auto lines = manifestLines(text, file);
  Manifest m;
  // manifestLines() has made sure that every key is there, so the at() calls here find their
  // lines.
  parseNamed(lines.at("scenario"), m.scenarioDigest, m.scenarioName, "scenario", file);
  parseNamed(lines.at("dispersions"), m.dispersionsDigest, m.dispersionsName, "dispersions", file);
  m.pluginsDigest = lines.at("plugins");
  m.addonDigest = lines.at("addon");
  const auto seed = parseInteger(lines.at("seed"), 0, LLONG_MAX);
  const auto runs = parseInteger(lines.at("runs"), 1, LLONG_MAX);
  if (!seed || !runs) throw HostError("bad seed or runs line", file);
  m.seed = static_cast<std::uint64_t>(*seed);
  m.runs = static_cast<std::uint64_t>(*runs);
  m.dt = lines.at("dt_s");
  m.shard = parseShard(lines.at("shard"));
  return m;
}

std::string differingField(const Manifest& a, const Manifest& b) {
  // The first difference in this order is the one reported. The step is compared as text, which
  // works because formatStep() writes equal doubles alike.
  const std::pair<const char*, bool> fields[] = {
      {"scenario", a.scenarioDigest != b.scenarioDigest || a.scenarioName != b.scenarioName},
      {"dispersions",
       a.dispersionsDigest != b.dispersionsDigest || a.dispersionsName != b.dispersionsName},
      {"plugins", a.pluginsDigest != b.pluginsDigest},
      {"addon", a.addonDigest != b.addonDigest},
      {"seed", a.seed != b.seed},
      {"runs", a.runs != b.runs},
      {"dt_s", a.dt != b.dt},
      {"shard count", a.shard.count != b.shard.count},
  };
  for (const auto& [name, differs] : fields)
    if (differs) return name;
  return {};
}

// Every regular file under the folders, in the order of their paths: path and bytes.
static std::string folderDigest(const fs::path& root, std::initializer_list<const char*> folders) {
  std::vector<fs::path> files;
  for (const char* folder : folders) {
    std::error_code error;
    for (fs::recursive_directory_iterator it(root / folder, error), end; !error && it != end;
         it.increment(error))
      if (it->is_regular_file(error)) files.push_back(it->path());
  }
  // Directories are listed in no fixed order; unsorted, two copies of one tree could get different
  // digests.
  std::sort(files.begin(), files.end());
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  std::string block(64 * 1024, '\0');
  for (const fs::path& file : files) {
    mix(hash, fs::relative(file, root).generic_string());
    // The zero byte ends the path, so that a path "ab" with bytes "c" does not hash like "a" with
    // "bc". The length is given because the literal alone would make an empty view.
    mix(hash, std::string_view("\0", 1));
    std::ifstream in(file, std::ios::binary);
    if (!in) throw HostError("cannot read the add-on tree's file", file.string());
    // A short last read fails but still leaves bytes, which gcount() reports: a 100 KiB file comes
    // as 64 KiB, then 36 KiB from the failed read.
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0)
      mix(hash, std::string_view(block.data(), static_cast<std::size_t>(in.gcount())));
    mix(hash, std::string_view("\0", 1));
  }
  return hexOf(hash);
}

// Must run before Manifest::text(), as both digests start empty. Two digests let differingField()
// say whether the plug-ins or the rest of the tree changed.
void recordTree(Manifest& manifest, const fs::path& root) {
  manifest.pluginsDigest = folderDigest(root, {"Modules"});
  manifest.addonDigest = folderDigest(root, {"Config", "Meshes"});
}

void writeSummaryFiles(ResultFiles& files, const SweepSummary& summary,
                       const std::string& heading) {
  // These three names must stay the ones resultNames() gives for a whole sweep.
  files.at("summary.txt").write(summaryText(summary, heading));
  files.at("footprint.svg").write(footprintSvg(summary, heading));
  files.at("sensitivity.svg").write(sensitivitySvg(summary, heading));
}

std::vector<std::string> resultNames(const Shard& shard) {
  if (shard.count == 1)
    return {manifestFile, runsFile, "summary.txt", "footprint.svg", "sensitivity.svg"};
  return {manifestFile, runsFile};
}

void finishResults(ResultFiles& files, const Manifest& manifest, const SweepSummary* summary) {
  files.at(manifestFile).write(manifest.text());
  if (manifest.shard.count == 1 && summary != nullptr)
    writeSummaryFiles(files, *summary, manifest.heading());
  // Comes last, so that nothing is committed before the manifest and the summary's files have been
  // written.
  files.commit();
}

std::string formatStep(double dt_s) {
  std::ostringstream text;
  // 17 significant digits identify any double: 0.1 becomes 0.10000000000000001, while 0.5 stays
  // 0.5.
  text.precision(17);
  text << dt_s;
  return text.str();
}

}  // namespace sim::cli
