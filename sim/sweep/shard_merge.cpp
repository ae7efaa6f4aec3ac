/*
 * Joins the result folders of a sharded sweep into the results of one whole sweep, in two passes.
 * mergeShards() first reads the manifests and has checkRows() verify each table, collecting what
 * is missing or incomplete so that one refusal can list it together with the shards to fly again.
 * Only when no gap is left does writeMerged() open the tables a second time and interleave their
 * rows by run number. Data that contradicts the sweep throws at once, and no output is begun
 * before the first pass has succeeded.
 */
#include "sim/sweep/shard_merge.h"

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <system_error>

#include "sim/outputs/terminal_text.h"
#include "sim/runtime/host_error.h"
#include "sim/runtime/input_file.h"
#include "sim/runtime/output_set.h"
#include "sim/sweep/result_folder.h"
#include "sim/sweep/run_generator.h"
#include "sim/sweep/run_table.h"
#include "sim/sweep/sweep_files.h"
#include "sim/sweep/sweep_summary.h"

namespace sim::cli {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t namedAtMost = 20;  // shards named one by one in a refusal

// Reads a text file line by line; a last line without its end is reported as cut.
class LineReader {
 public:
  explicit LineReader(const fs::path& file) : in_(file, std::ios::binary) {}
  bool isOpen() const { return in_.is_open(); }
  // The next whole line, without its end; false at the end or at a line cut short.
  bool next(std::string& line) {
    // A read that succeeds and still reaches the end of the file found no line end, so that text
    // is a partial row and is held back. "a\nb" gives a and then false with cut() true; "a\nb\n"
    // gives both lines and then false with cut() false.
    if (!std::getline(in_, line)) return false;
    if (in_.eof()) {
      cut_ = !line.empty();
      return false;
    }
    return true;
  }
  bool cut() const { return cut_; }

 private:
  std::ifstream in_;
  bool cut_ = false;
};

// Filled in stages: readManifest() sets the folder and its manifest, checkRows() the header and
// the row count, and mergeShards() stores what checkRows() returned as the problem.
struct ShardFolder {
  std::string dir;
  Manifest manifest;
  std::string header;  // runs.csv's first line
  std::uint64_t rows = 0;
  std::string problem;  // why it is incomplete; empty when it is whole
};

// Checks one shard's runs.csv against its manifest, row by row: each run where it belongs, in
// order, once. Returns why the table is incomplete, or an empty string.
std::string checkRows(ShardFolder& shard, const std::string& wantHeader) {
  // A returned reason stands for a shard that flying again can complete, and the merge goes on to
  // look at the others. A throw stands for rows or a header that cannot belong to this shard,
  // which ends the merge.
  const fs::path file = fs::path(shard.dir) / runsFile;
  std::error_code error;
  if (!fs::exists(file, error)) return terminalText(file.string()) + " is missing";
  requireRegularFile(file, "runs table");
  LineReader lines(file);
  if (!lines.isOpen())
    throw HostError(std::string("cannot open runs table: ") + std::strerror(errno), file.string());
  RunTableReader reader(file.string());
  std::string line;
  if (!lines.next(line)) return terminalText(file.string()) + " is empty";
  reader.header(line);
  shard.header = line;
  // For the first shard, wantHeader refers to the header just stored, so it matches itself. If the
  // first shard's table is missing or empty, wantHeader stays empty and the comparison is skipped;
  // the merge is refused as incomplete in that case anyway.
  if (!wantHeader.empty() && line != wantHeader)
    throw HostError(
        "its vessels are not those of the other shards' runs.csv: not a shard of "
        "the same sweep",
        file.string(), 1);
  const Shard& at = shard.manifest.shard;
  const ShardRuns runs = shardRuns(shard.manifest.runs, at.index, at.count);
  const std::uint64_t want = runs.count;
  while (lines.next(line)) {
    const RunRow row = reader.row(line);
    const std::uint64_t expected = runs.run(shard.rows);
    if (row.run != expected) {
      // Shard 1 of 4 expects run 9 after runs 1 and 5. Another 5 is below 9 and has remainder 1,
      // so it appears twice; a 6 or a 13 does not belong here.
      const bool seen = row.run < expected && row.run % at.count == at.index;
      throw HostError(
          "run " + std::to_string(row.run) +
              (seen ? " appears twice"
                    : " does not belong here: want run " + std::to_string(expected) + " of shard " +
                          std::to_string(at.index) + "/" + std::to_string(at.count)),
          file.string(), reader.lineNumber());
    }
    // The order check alone would let extra rows through: with 10 runs, shard 1 of 4 ends at 9,
    // yet a following 13 is just what the step predicts.
    if (++shard.rows > want)
      throw HostError("more rows than the " + std::to_string(want) + " runs of its shard",
                      file.string(), reader.lineNumber());
  }
  // Tested before the count, because a cut row is not counted and would otherwise be reported
  // merely as a run too few.
  if (lines.cut()) return terminalText(file.string()) + " ends in the middle of a row";
  if (shard.rows < want)
    return terminalText(file.string()) + " holds " + std::to_string(shard.rows) + " of its " +
           std::to_string(want) + " runs";
  return {};
}

// The shards to fly again, as ranges of indices.
struct Range {
  // Both ends are included, so a single shard has first equal to last.
  std::uint64_t first, last;
};

// Two neighbours are written out and only longer ranges get the dash: {0,0}, {3,4}, {7,9} with a
// comma and '-' give "0,3,4,7-9".
std::string rangesText(const std::vector<Range>& ranges, const char* between, char dash) {
  std::string text;
  for (const Range& r : ranges) {
    if (!text.empty()) text += between;
    text += std::to_string(r.first);
    if (r.last > r.first)
      text += (r.last == r.first + 1 ? between : std::string(1, dash)) + std::to_string(r.last);
  }
  return text;
}

// Everything that keeps the merge from being whole, in one refusal.
[[noreturn]] void refuseIncomplete(const std::vector<Range>& again, std::uint64_t count,
                                   const std::vector<std::string>& notes) {
  // Counted from the ranges and not from the notes, which also hold folders whose shard index is
  // unknown.
  std::uint64_t shards = 0;
  for (const Range& r : again) shards += r.last - r.first + 1;
  std::vector<std::string> lines = {std::to_string(shards) + " of " + std::to_string(count) +
                                    " shards missing or incomplete; nothing written"};
  for (std::size_t i = 0; i < notes.size() && i < namedAtMost; ++i)
    lines.push_back("  " + notes[i]);
  if (notes.size() > namedAtMost)
    lines.push_back("  and " + std::to_string(notes.size() - namedAtMost) + " more");
  lines.push_back("fly exactly these again, then merge again:");
  lines.push_back("  sbatch --array=" + rangesText(again, ",", '-') +
                  " sweep.sbatch    (Slurm: the job script of the docs)");
  lines.push_back("  or each of them as its own sweep, with the same options and --shard K/" +
                  std::to_string(count) + " for K in " + rangesText(again, " ", '-'));
  throw IncompleteShards(std::move(lines));
}

// A folder without a manifest cannot say which shard it was meant to hold. It leaves only a note
// here, and its index turns up later as a gap in mergeShards().
std::optional<ShardFolder> readManifest(const std::string& dir, std::vector<std::string>& notes) {
  std::error_code error;
  if (!fs::is_directory(dir, error)) {
    notes.push_back(terminalText(dir) + ": no such folder");
    return std::nullopt;
  }
  const fs::path file = fs::path(dir) / manifestFile;
  if (!fs::exists(file, error)) {
    notes.push_back(terminalText(dir) + ": no " + std::string(manifestFile) +
                    " (not flown, or stopped before it wrote its results)");
    return std::nullopt;
  }
  ShardFolder shard;
  shard.dir = dir;
  shard.manifest = parseManifest(readInputFile(file, "sweep manifest"), file.string());
  return shard;
}

void refuseOutputAmongInputs(const std::vector<std::string>& dirs, const fs::path& out) {
  std::error_code error;
  for (const std::string& dir : dirs)
    if (fs::equivalent(dir, out, error))
      throw HostError("--out " + terminalText(out.string()) + " is the shard folder " +
                      terminalText(dir) +
                      ": the merge would write over what it reads; name another folder");
}

// Lets the process hold one table open per shard, as far as the system allows.
void allowOpenFiles(std::size_t wanted) {
  rlimit limit{};
  // The 64 leaves room for the other files the process has open: 2000 shards ask for 2064. A limit
  // that cannot be raised that far is no error here; the table that then fails to open is reported
  // by writeMerged().
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= wanted + 64) return;
  limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, wanted + 64);
  setrlimit(RLIMIT_NOFILE, &limit);
}

// Reads the shards' rows in run order: run i is the next row of shard i mod M.
void writeMerged(const std::vector<const ShardFolder*>& byIndex, const Manifest& whole,
                 const fs::path& out) {
  // Must come before the loop, which keeps all tables open until the merge is done.
  allowOpenFiles(byIndex.size());
  std::vector<std::unique_ptr<LineReader>> tables;
  std::vector<std::unique_ptr<RunTableReader>> readers;
  std::string line;
  for (const ShardFolder* shard : byIndex) {
    const fs::path file = fs::path(shard->dir) / runsFile;
    tables.push_back(std::make_unique<LineReader>(file));
    // Takes the header line off each table, so that the next read gives the shard's first row.
    if (!tables.back()->isOpen() || !tables.back()->next(line))
      throw HostError(std::string("cannot open the runs table again: ") + std::strerror(errno),
                      file.string());
    readers.push_back(std::make_unique<RunTableReader>(file.string()));
    readers.back()->header(line);
  }
  ResultFolder folder(out.string());
  ResultFiles files(folder.path(), resultNames(whole.shard));  // all or none
  OutputFile& runs = files.at(runsFile);
  // One header serves for all, since checkRows() has found them equal.
  runs.write(byIndex.front()->header + "\n");
  SummaryBuilder summary(readers.front()->vesselNames());
  const std::uint64_t count = byIndex.size();
  for (std::uint64_t run = 0; run < whole.runs; ++run) {
    // The position in byIndex has to equal the shard index, which holds because the caller lets no
    // gap through. With 4 shards, run 9 is the next row of table 1.
    const std::size_t k = static_cast<std::size_t>(run % count);
    // checkRows() has already seen this row in its place, so a missing or different one means the
    // file was altered between the two passes.
    if (!tables[k]->next(line))
      throw HostError("changed while it was merged", readers[k]->fileName());
    const RunRow row = readers[k]->row(line);
    if (row.run != run) throw HostError("changed while it was merged", readers[k]->fileName());
    // The shard's own text is passed on unchanged; the parsed row serves only the check and the
    // summary.
    runs.write(line);
    runs.write("\n");
    summary.add(row);
  }
  const SweepSummary merged = summary.finish();
  finishResults(files, whole, &merged);
  // Comes last, so that an exception on the way leaves the folder not marked to be kept.
  folder.keep();
}

}  // namespace

MergedSweep mergeShards(const std::vector<std::string>& dirs, const fs::path& out) {
  if (dirs.empty()) throw HostError("want the shard folders to merge");
  refuseOutputAmongInputs(dirs, out);
  std::vector<std::string> notes;
  std::vector<ShardFolder> shards;
  for (const std::string& dir : dirs)
    if (auto shard = readManifest(dir, notes)) shards.push_back(std::move(*shard));
  // Each folder gave either a shard or a note, and there is at least one folder, so notes.front()
  // exists here.
  if (shards.empty())
    throw HostError("no folder given holds a shard's " + std::string(manifestFile) + ": " +
                    notes.front());
  const ShardFolder& first = shards.front();
  const std::uint64_t count = first.manifest.shard.count;
  // The pointers lead into the shards vector, which must not grow from here on. The map's order by
  // index is what the search for gaps below relies on.
  std::map<std::uint64_t, const ShardFolder*> byIndex;  // at most one entry per folder given
  for (ShardFolder& shard : shards) {
    const std::string field = differingField(first.manifest, shard.manifest);
    if (!field.empty())
      throw HostError("not a shard of the same sweep as " + terminalText(first.dir) + ": its " +
                          field + " differs",
                      (fs::path(shard.dir) / manifestFile).string());
    const auto [slot, added] = byIndex.emplace(shard.manifest.shard.index, &shard);
    // emplace() leaves the earlier entry in place, so both folders can be named.
    if (!added)
      throw HostError("shard " + std::to_string(shard.manifest.shard.index) + "/" +
                      std::to_string(count) + " is given twice: " +
                      terminalText(slot->second->dir) + " and " + terminalText(shard.dir));
    shard.problem = checkRows(shard, first.header);
  }
  std::vector<Range> again;
  // Called with rising indices, so joining a range to the last one is enough: 2 followed by 3
  // becomes {2,3}.
  const auto flyAgain = [&](std::uint64_t first, std::uint64_t last) {
    if (!again.empty() && again.back().last + 1 == first)
      again.back().last = last;
    else
      again.push_back({first, last});
  };
  // The lowest index not yet accounted for; the indices from here up to the next folder's are
  // missing.
  std::uint64_t next = 0;
  auto missingUpTo = [&](std::uint64_t end) {
    if (next < end) {
      flyAgain(next, end - 1);
      // The range covers the whole gap, but only its first 20 shards get a note, so a few folders
      // of a huge sweep do not produce a note for each absent shard.
      const std::uint64_t shown = std::min<std::uint64_t>(end, next + namedAtMost);
      for (std::uint64_t k = next; k < shown; ++k)
        notes.push_back("shard " + std::to_string(k) + "/" + std::to_string(count) +
                        ": not among the folders given");
    }
  };
  // With 6 shards, folders 0, 2 and 5 given and 2 incomplete: 1 is missing, 2 joins it, then 3 and
  // 4 extend the range, and the result is the single range 1-4.
  for (const auto& [index, shard] : byIndex) {
    missingUpTo(index);
    next = index + 1;
    if (shard->problem.empty()) continue;
    flyAgain(index, index);
    notes.push_back("shard " + std::to_string(index) + "/" + std::to_string(count) + ": " +
                    shard->problem);
  }
  // Finds the gap after the highest index given, which the loop cannot see.
  missingUpTo(count);
  if (!again.empty()) refuseIncomplete(again, count, notes);

  // No index is missing now, so walking the map puts shard k at position k, as writeMerged()
  // needs.
  std::vector<const ShardFolder*> ordered;
  for (const auto& [index, shard] : byIndex) ordered.push_back(shard);
  Manifest whole = first.manifest;
  // A default shard replaces the first folder's, so that the merged manifest and the result names
  // describe the sweep as a whole.
  whole.shard = {};
  writeMerged(ordered, whole, out);
  return {whole.runs, ordered.size()};
}

}  // namespace sim::cli
