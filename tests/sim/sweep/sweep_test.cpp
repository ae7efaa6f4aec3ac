// Sweeps of a short descent (the capsule at 400 m under its main chute, seconds of flight
// each), through the command's own entry points: the same results on any number of threads
// and shards, a run replayed alone, failed runs counted, bad input refused.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "sim/cli/sweep_command.h"
#include "sim/cli/sweep_merge_command.h"
#include "sim/scenario/scenario_file.h"
#include "sim/sweep/descent_run.h"
#include "sim/sweep/run_table.h"
#include "sim/sweep/sweep_summary.h"
#include "tests/support/addon_paths.h"
#include "tests/support/scratch_files.h"

namespace {

namespace fs = std::filesystem;

const fs::path fixtures = NEROVA_SWEEP_FIXTURES;
// Several expectations below spell out what follows from 8 runs: "8 flown", "want 0 to 7", the
// rows of each shard and the text "runs 8" that is edited in a manifest. Changing this number
// means changing them too.
constexpr std::uint64_t sweepRuns = 8;
// What a whole sweep leaves in its folder. The comparisons go through these names and demand equal
// bytes.
const char* const resultFiles[] = {"runs.csv", "summary.txt", "footprint.svg", "sensitivity.svg",
                                   "sweep.txt"};

// Valid options for a whole sweep into the folder out. Tests change single fields from here; jobs,
// shard, only and startThread keep their defaults unless a test sets them.
sim::cli::SweepOptions shortSweep(const std::string& out) {
  sim::cli::SweepOptions options;
  options.scenario = (fixtures / "ShortDescent.scn").string();
  options.dispersions = (fixtures / "short.dispersions").string();
  options.root = test::addonDir().string();
  options.runs = sweepRuns;
  options.seed = 5;
  options.dt_s = 0.02;  // half the default's steps: the same flight, coarser, sooner done
  options.out = out;
  return options;
}

// Exit code and captured streams of one command. The tests expect 0 for success and 2 for a
// refusal, with the reason in err.
struct Outcome {
  int exitCode;
  std::string out, err;
};

Outcome sweep(const sim::cli::SweepOptions& options) {
  std::ostringstream out, err;
  const int code = sim::cli::runSweep(options, out, err, false);
  return {code, out.str(), err.str()};
}

Outcome merge(const std::vector<std::string>& shards, const std::string& out) {
  std::ostringstream text, err;
  const int code = sim::cli::runMerge({shards, out}, text, err);
  return {code, text.str(), err.str()};
}

// One sweep on one thread, flown once for all the tests that compare against it.
class ShortSweep : public ::testing::Test {
 protected:
  // Flies the reference on a single thread into the subfolder "one", before the first test of the
  // suite. The exit code is asserted here because the comparisons would mean nothing without a
  // complete reference.
  static void SetUpTestSuite() {
    dir_ = new test::ScratchDir();
    auto options = shortSweep(*dir_ / "one");
    options.jobs = 1;
    const Outcome run = sweep(options);
    ASSERT_EQ(run.exitCode, 0) << run.err;
  }
  static void TearDownTestSuite() { delete dir_; }
  // Reads from the reference sweep, not from the folder of the test that calls it.
  static std::string file(const std::string& name) {
    return test::readFile(*dir_ / ("one/" + name));
  }
  // Uses EXPECT, so one call reports each file that differs.
  static void expectSameResults(const std::string& dir) {
    for (const char* name : resultFiles)
      EXPECT_EQ(test::readFile(fs::path(dir) / name), file(name)) << name << " in " << dir;
  }
  // Static because googletest makes a new fixture object for each test, while the reference has to
  // outlive them. It is owned from SetUpTestSuite to TearDownTestSuite and shared, so tests read
  // it or copy it but never write into it.
  static test::ScratchDir* dir_;
};
test::ScratchDir* ShortSweep::dir_ = nullptr;

TEST_F(ShortSweep, WritesEveryRunAndItsSummary) {
  const auto table = sim::cli::parseRunTable(file("runs.csv"), "runs.csv");
  ASSERT_EQ(table.rows.size(), sweepRuns);
  EXPECT_EQ(table.vesselNames, (std::vector<std::string>{"Nerova", "NerovaShield"}));
  // Row i must be run i: the table is ordered by run number, not by which run finished first.
  for (std::uint64_t i = 0; i < sweepRuns; ++i) {
    const auto& row = table.rows[i];
    EXPECT_EQ(row.run, i);
    EXPECT_EQ(row.status, "ok") << row.detail;
    EXPECT_TRUE(row.vessels[0].landed);
    // Downward speed is negative, so this says that the capsule was still descending at touchdown
    // by more than 1 m/s.
    EXPECT_LT(row.vessels[0].verticalSpeed_m_s, -1);
    // A normal draw is practically never exactly 0, so a 0 here would mean that the dispersions
    // did not reach the run.
    EXPECT_NE(row.inputs.windEast_m_s, 0);
  }
  const std::string summary = file("summary.txt");
  EXPECT_NE(summary.find("runs: 8 flown, 8 ok, 0 failed"), std::string::npos) << summary;
  EXPECT_NE(summary.find("Nerova vertical"), std::string::npos);
  EXPECT_NE(summary.find("NerovaShield"), std::string::npos);
  const std::string svg = file("footprint.svg");
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  EXPECT_NE(svg.find("polyline"), std::string::npos);  // the ellipses
}

// With eight threads runs can finish in a different order each time. Equal bytes show that neither
// the table's order nor any sum in the summary depends on it.
TEST_F(ShortSweep, EightThreadsGiveTheSameBytesAsOne) {
  test::ScratchDir dir;
  auto options = shortSweep(dir / "eight");
  options.jobs = 8;
  ASSERT_EQ(sweep(options).exitCode, 0);
  expectSameResults(dir / "eight");
}

TEST_F(ShortSweep, ShardsMergeIntoTheSameBytesAsOneSweep) {
  test::ScratchDir dir;
  std::vector<std::string> shards;
  // The eight runs split into 0, 3, 6 for shard 0/3, then 1, 4, 7 and last 2, 5. In this order
  // shards[0] is shard 2/3, and the names s0, s1 and s2 further down undo that.
  for (const char* shard : {"2/3", "0/3", "1/3"}) {  // any order
    auto options = shortSweep(dir / ("shard" + std::string(1, shard[0])));
    options.shard = shard;
    options.jobs = 2;
    ASSERT_EQ(sweep(options).exitCode, 0);
    shards.push_back(options.out);
    // A shard knows only its own runs, so the summary of the whole sweep must wait for the merge.
    EXPECT_FALSE(fs::exists(fs::path(options.out) / "summary.txt"));
  }
  const Outcome joined = merge(shards, dir / "merged");
  ASSERT_EQ(joined.exitCode, 0) << joined.err;
  expectSameResults(dir / "merged");

  // Copies of the shards, changed as a failed task, another build or a hand would change them.
  const std::string &s0 = shards[1], &s1 = shards[2], &s2 = shards[0];
  // Damage is done to copies, because the intact shards are used again in later cases and in the
  // last merge.
  const auto copy = [&](const std::string& shard, const std::string& name) {
    const std::string to = fs::path(dir / name).string();
    fs::copy(shard, to, fs::copy_options::recursive);
    return to;
  };
  // Replaces the first occurrence only. If the text to replace is not there, find gives npos and
  // replace throws std::out_of_range, so an edit that no longer fits the file format fails loudly.
  const auto edit = [](const std::string& shard, const char* file, const std::string& from,
                       const std::string& to) {
    std::string text = test::readFile(fs::path(shard) / file);
    text.replace(text.find(from), from.size(), to);
    test::writeFile(fs::path(shard) / file, text);
  };
  // Returns the last row with its newline. The search starts at size - 2 to pass over the final
  // newline and find the one that ends the row before.
  const auto lastRow = [](const std::string& shard) {
    const std::string text = test::readFile(fs::path(shard) / "runs.csv");
    return text.substr(text.rfind('\n', text.size() - 2) + 1);
  };
  const std::string cut = copy(s1, "cut");  // runs 1, 4 and 7 of shard 1/3; 7 lost
  edit(cut, "runs.csv", lastRow(cut), "");
  const std::string killed = fs::path(dir / "killed").string();
  fs::create_directory(killed);  // a task stopped before it wrote its results
  const std::string twice = copy(s2, "twice");
  edit(twice, "runs.csv", lastRow(twice), lastRow(twice) + lastRow(twice));
  const std::string otherBuild = copy(s2, "other-build");
  // Puts a 0 in front of the digest: the manifest still parses, but its plugins no longer match
  // those of the other shards.
  edit(otherBuild, "sweep.txt", "plugins ", "plugins 0");
  const std::string forged = copy(s0, "forged");  // a count no table holds
  edit(forged, "sweep.txt", "runs 8", "runs 9223372036854775807");

  struct Bad {
    std::vector<std::string> shards;
    std::vector<std::string> messages;
  };
  // The message lists the shards to run again, and an incomplete one counts as missing. The folder
  // without a manifest cannot be tied to a shard, so 2/3 is reported as not among those given. The
  // reference sweep is a complete table, but not one of three shards. The forged count makes shard
  // 0/3 hold 3074457345618258603 runs, a third of LLONG_MAX rounded up, so the merge has to
  // compare counts and cannot list the runs that are absent.
  const Bad bad[] = {
      {{s0, s1},
       {"1 of 3 shards missing or incomplete; nothing written\n  shard 2/3: not among",
        "sbatch --array=2 sweep.sbatch", "--shard K/3 for K in 2"}},
      {{s0, cut, killed},
       {"2 of 3 shards", "shard 1/3: " + cut + "/runs.csv holds 2 of its 3 runs",
        killed + ": no sweep.txt", "shard 2/3: not among", "sbatch --array=1,2 sweep.sbatch"}},
      {{s0, s1, twice}, {twice + "/runs.csv:4: run 5 appears twice"}},
      {{s0, s1, s2, s0}, {"shard 0/3 is given twice"}},
      {{s0, s1, otherBuild}, {"other-build/sweep.txt: not a shard", "plugins differs"}},
      {{s0, s1, ShortSweep::dir_->path() / "one"}, {"its shard count differs"}},
      {{forged}, {"forged/runs.csv holds 3 of its 3074457345618258603 runs", "--array=0-2"}},
      {{dir / "none"}, {"no folder given holds a shard's sweep.txt", "none: no such folder"}},
  };
  for (const Bad& b : bad) {
    const Outcome refused = merge(b.shards, dir / "refused");
    EXPECT_EQ(refused.exitCode, 2) << b.messages.front();
    for (const std::string& message : b.messages)
      EXPECT_NE(refused.err.find(message), std::string::npos) << message << " in\n" << refused.err;
    // After a refusal the output folder must not exist, so that a later step cannot take it for a
    // finished merge.
    EXPECT_FALSE(fs::exists(dir / "refused"));
  }
  // The output may not be one of the shards: merging would write over what it reads.
  const std::string before = test::readFile(fs::path(s0) / "runs.csv");
  const Outcome over = merge(shards, s0);
  EXPECT_EQ(over.exitCode, 2);
  EXPECT_NE(over.err.find("is the shard folder"), std::string::npos) << over.err;
  // The refusal has to come before the output is opened, since opening the table for writing would
  // already have emptied it.
  EXPECT_EQ(test::readFile(fs::path(s0) / "runs.csv"), before);
}

TEST_F(ShortSweep, OnlyFliesOneRunAsFlyShowsItWithTheRowsTouchdown) {
  const auto table = sim::cli::parseRunTable(file("runs.csv"), "runs.csv");
  // A run replayed alone prints its result, so an empty output folder name is accepted here,
  // whereas a full sweep refuses it.
  auto options = shortSweep("");
  options.only = 5;
  const Outcome alone = sweep(options);
  ASSERT_EQ(alone.exitCode, 0) << alone.err;
  const auto& capsule = table.rows[5].vessels[0];
  char expected[64];
  // Rounds the table's full-precision values the way the printed summary does. The widths are part
  // of the comparison, so a change to that layout has to be made here too.
  std::snprintf(expected, sizeof expected, "%9.2f s %6.2f m/s %6.2f m/s", capsule.touchdown_s,
                capsule.verticalSpeed_m_s, capsule.speed_m_s);
  // The newline ties the match to the start of a row, and the blank after the name keeps
  // NerovaShield from matching.
  const std::size_t summaryRow = alone.out.find("\nNerova ");
  ASSERT_NE(summaryRow, std::string::npos) << alone.out;
  // summaryRow points at the newline before the row, so the search for the row's end starts one
  // character later.
  const std::string row =
      alone.out.substr(summaryRow, alone.out.find('\n', summaryRow + 1) - summaryRow);
  EXPECT_NE(row.find(expected), std::string::npos) << row << "\nwant " << expected;
  EXPECT_NE(alone.out.find("touchdown"), std::string::npos);
}

// Makes flyRun fail in three different ways, then builds a table from the outcomes by hand to see
// how the summary reports them. In each case flyRun returns a status instead of throwing, which is
// what lets a sweep go on after a failed run.
TEST(SweepRun, FailedRunsAreCountedWithTheirReasons) {
  const fs::path root = test::addonDir();
  sim::Simulation modules(root / "Modules");
  // The closing 3 is the flight limit in seconds, too short for the descent to reach the ground.
  sim::cli::SweepScenario scenario{test::readFile(fixtures / "ShortDescent.scn"), "short.scn", root,
                                   0.01, 3};
  sim::loadScenarioText(modules, scenario.text, scenario.fileName, root);
  const auto capped = sim::cli::flyRun(modules, scenario, {});
  EXPECT_EQ(capped.status, sim::cli::RunStatus::NotLanded);
  EXPECT_EQ(capped.vessels.size(), 2u);

  // Without RPOS a vessel starts at the planet's centre, where its state turns to NaN.
  std::string lost = scenario.text;
  // The length is the newline's position minus the start, plus one, so the whole line goes and no
  // blank line is left. Only the first RPOS in the text is removed.
  lost.erase(lost.find("  RPOS"), lost.find('\n', lost.find("  RPOS")) - lost.find("  RPOS") + 1);
  scenario.text = lost;
  // The limit of 3 s is lifted so that the run cannot end as not landed before its state is found
  // to be non-finite.
  scenario.maxFlight_s = 3600;
  const auto nonFinite = sim::cli::flyRun(modules, scenario, {});
  EXPECT_EQ(nonFinite.status, sim::cli::RunStatus::NonFinite);

  scenario.text = "BEGIN_SHIPS\nX:NoSuchClass\nEND\nEND_SHIPS\n";
  const auto refused = sim::cli::flyRun(modules, scenario, {});
  EXPECT_EQ(refused.status, sim::cli::RunStatus::Error);
  EXPECT_NE(refused.detail.find("short.scn:2:"), std::string::npos) << refused.detail;

  sim::cli::RunTable table;
  table.vesselNames = {"Nerova", "NerovaShield"};
  // The checks below look only at counts and reasons, so where this frame lies does not matter to
  // them.
  const auto frame = sim::cli::landingFrameAt(Eigen::Vector3d(0, 6.4e6, 0));
  int run = 0;
  // The order of the list sets the run numbers: 0 for the capped run, 1 for the non-finite one and
  // 2 for the refused one, as the expected lines name them.
  for (const auto* outcome : {&capped, &nonFinite, &refused})
    table.rows.push_back(sim::cli::runRow(run++, {}, *outcome, table.vesselNames, frame));
  const std::string summary = sim::cli::summaryText(sim::cli::summarise(table), "t");
  for (const char* line :
       {"runs: 3 flown, 0 ok, 3 failed", "not_landed: 1 runs", "run 0: not landed within",
        "non_finite: 1 runs", "error: 1 runs", "run 2: short.scn:2:"})
    EXPECT_NE(summary.find(line), std::string::npos) << line << " in\n" << summary;
}

// The short descent with its shield's block first: the shield rides on the capsule, which
// comes second.
std::string riderFirst() {
  // Cuts the text at three marks and swaps the two middle pieces. This relies on the fixture
  // listing the capsule directly before the shield, with the shield last before END_SHIPS.
  const std::string text = test::readFile(fixtures / "ShortDescent.scn");
  const std::size_t capsule = text.find("Nerova:NerovaCapsule");
  const std::size_t shield = text.find("NerovaShield:NerovaReentryShield");
  const std::size_t shipsEnd = text.find("END_SHIPS");
  return text.substr(0, capsule) + text.substr(shield, shipsEnd - shield) +
         text.substr(capsule, shield - capsule) + text.substr(shipsEnd);
}

// Compares with the reference by vessel, not by byte, because the table's columns follow the order
// of the blocks in the scenario.
TEST_F(ShortSweep, ARidersBlockFirstStillDispersesItsCarrier) {
  test::ScratchDir dir;
  test::writeFile(dir / "rider_first.scn", riderFirst());
  auto options = shortSweep(dir / "out");
  options.scenario = dir / "rider_first.scn";
  const Outcome run = sweep(options);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const auto swapped = sim::cli::parseRunTable(test::readFile(dir / "out/runs.csv"), "runs.csv");
  const auto usual = sim::cli::parseRunTable(file("runs.csv"), "runs.csv");
  // Asserted before the loop, which takes index 1 as the capsule here and index 0 as the capsule
  // in the reference.
  ASSERT_EQ(swapped.vesselNames, (std::vector<std::string>{"NerovaShield", "Nerova"}));
  constexpr double sameLanding_m = 1e-6;  // the order of the blocks changes no physics
  // Collects the distinct landing points. If the offsets had gone to the shield, which is only
  // carried along, the capsule would land at the same place in each run and the set would hold one
  // value, not eight.
  std::set<double> landings;
  for (std::uint64_t i = 0; i < sweepRuns; ++i) {
    const auto& capsule = swapped.rows[i].vessels[1];
    EXPECT_NEAR(capsule.east_m, usual.rows[i].vessels[0].east_m, sameLanding_m) << "run " << i;
    EXPECT_NEAR(capsule.north_m, usual.rows[i].vessels[0].north_m, sameLanding_m) << "run " << i;
    landings.insert(capsule.east_m);
  }
  EXPECT_EQ(landings.size(), sweepRuns) << "every run flew the same descent";
}

// A run's row is all it takes to fly it again: its inputs as the table wrote them give the
// same row, byte for byte.
TEST_F(ShortSweep, EachRunFliesAgainFromItsRowAlone) {
  const auto table = sim::cli::parseRunTable(file("runs.csv"), "runs.csv");
  const fs::path root = test::addonDir();
  sim::Simulation modules(root / "Modules");
  modules.calls().enabled = false;
  // The text, the step of 0.02 s and the flight limit have to match those of the reference sweep.
  // Another step would give a slightly different landing, and the comparison is by byte.
  const sim::cli::SweepScenario scenario{test::readFile(fixtures / "ShortDescent.scn"),
                                         (fixtures / "ShortDescent.scn").string(), root, 0.02,
                                         3600};
  sim::loadScenarioText(modules, scenario.text, scenario.fileName, root);
  // The flight without offsets supplies the origin: east and north in the table are measured from
  // where its first vessel ends up. A different origin would shift the landing columns of each
  // row.
  const auto reference = sim::cli::flyRun(modules, scenario, {});
  const auto frame = sim::cli::landingFrameAt(reference.vessels.front().pos_fixed);
  // Both runs use the same Simulation, and run 5 follows run 0 directly. The match shows that
  // nothing of an earlier flight carries over into the next, and that runs 1 to 4 are not needed
  // first.
  for (const std::size_t i : {std::size_t{0}, std::size_t{5}}) {
    const sim::cli::RunRow& row = table.rows[i];
    const auto outcome = sim::cli::flyRun(modules, scenario, row.inputs);
    // The inputs come from parsed text, so this also depends on the table writing numbers with
    // enough digits to give back the same doubles.
    EXPECT_EQ(sim::cli::runTableLine(
                  sim::cli::runRow(row.run, row.inputs, outcome, table.vesselNames, frame)),
              table.lines[i]);
  }
}

// Replaces the way threads are started, so that a shortage can be produced at will. With some
// threads the sweep must finish with the same results; with none it must refuse and clean up.
TEST_F(ShortSweep, FliesOnTheThreadsTheSystemGivesAndRefusesWhenItGivesNone) {
  test::ScratchDir dir;
  auto options = shortSweep(dir / "two");
  options.jobs = 4;
  int started = 0;
  options.startThread = [&](const std::function<void()>& work) {
    // Throws what std::thread throws when the system has no thread to give. Two starts succeed and
    // the third fails, so of the 4 jobs asked for 2 remain.
    if (started == 2) throw std::system_error(EAGAIN, std::generic_category(), "no more threads");
    ++started;
    return std::thread(work);
  };
  const Outcome fewer = sweep(options);
  ASSERT_EQ(fewer.exitCode, 0) << fewer.err;
  EXPECT_NE(fewer.out.find("2 of 4 threads started"), std::string::npos) << fewer.out;
  EXPECT_NE(fewer.out.find("on 2 threads"), std::string::npos) << fewer.out;
  expectSameResults(dir / "two");

  // Neither "none" nor "none/out" exists yet. Checking for the upper one afterwards shows that the
  // refusal takes back both levels, not just the last.
  options.out = dir / "none/out";
  // The return type has to be written out: the body only throws, so it would be deduced as void,
  // which does not fit a function that returns std::thread.
  options.startThread = [](const std::function<void()>&) -> std::thread {
    throw std::system_error(EAGAIN, std::generic_category(), "no threads");
  };
  const Outcome none = sweep(options);
  EXPECT_EQ(none.exitCode, 2);
  EXPECT_NE(none.err.find("cannot start a thread"), std::string::npos) << none.err;
  EXPECT_FALSE(fs::exists(dir / "none")) << "the folders the refused sweep made";
}

// A folder that held another sweep takes this one's results, and none of the other's stays
// beside them; the user's own files are kept.
TEST_F(ShortSweep, ResultsOfAnEarlierSweepInTheFolderGoAndTheUsersFilesStay) {
  test::ScratchDir dir;
  const fs::path reused = dir / "reused";
  // Without options fs::copy takes the files directly inside the folder and does not descend
  // further, which is enough for the flat set of results.
  fs::copy(dir_->path() / "one", reused);
  test::writeFile(reused / "notes.txt", "mine");
  auto options = shortSweep(reused);
  // Shard 1/2 flies runs 1, 3, 5 and 7, hence the four rows expected below. A shard writes no
  // summary or charts, so those of the earlier sweep would stay unless they were removed.
  options.shard = "1/2";
  ASSERT_EQ(sweep(options).exitCode, 0);
  EXPECT_FALSE(fs::exists(reused / "summary.txt")) << "a whole sweep's summary beside a shard";
  EXPECT_FALSE(fs::exists(reused / "footprint.svg"));
  const auto table = sim::cli::parseRunTable(test::readFile(reused / "runs.csv"), "runs.csv");
  EXPECT_EQ(table.rows.size(), sweepRuns / 2);
  EXPECT_EQ(test::readFile(reused / "notes.txt"), "mine");

  // Now the other way round: a whole sweep over a shard's results must end with the same bytes as
  // one in a fresh folder.
  options.shard.clear();
  ASSERT_EQ(sweep(options).exitCode, 0);
  expectSameResults(reused);
}

// Prepares one damaged input for each kind of refusal, then changes valid options one case at a
// time. Each case must exit with 2, name its reason briefly and leave no new folder behind.
TEST(SweepBadInput, IsRefusedBeforeAnyFlightAndLeavesNoFolderItMade) {
  test::ScratchDir dir;
  const std::string shortDescent = test::readFile(fixtures / "ShortDescent.scn");
  test::writeFile(dir / "bad.dispersions", "altitude_m normal 0 300\nspeed_m_s normal 0 fast\n");
  // A single word of ten million characters. The message may quote only its first 40.
  test::writeFile(dir / "long.dispersions", std::string(10'000'000, 'w') + " normal 0 1\n");
  std::string stuck = shortDescent;
  // Doubles near 1e16 are 2 apart, so adding a step of 0.02 s gives the same number back: the
  // clock would stand still and the flight would never end.
  stuck.replace(stuck.find("SimTime 120"), 11, "SimTime 1e16");
  test::writeFile(dir / "stuck.scn", stuck);
  const std::size_t ships = shortDescent.find("BEGIN_SHIPS");
  test::writeFile(dir / "empty.scn", shortDescent.substr(0, ships) + "BEGIN_SHIPS\nEND_SHIPS\n");
  // Opening a FIFO for reading blocks until something opens it for writing, and nothing here does.
  // The kind of file has to be checked first, or this test would hang.
  ASSERT_EQ(::mkfifo((dir / "fifo.scn").c_str(), 0600), 0);
  // These two folders hold a user's own files under names that a sweep also writes. Without a
  // valid manifest beside them, the sweep must not take them for old results.
  for (const char* folder : {"theirs", "foreign"}) fs::create_directory(dir / folder);
  test::writeFile(dir / "theirs/summary.txt", "my own summary");
  test::writeFile(dir / "foreign/sweep.txt", "my shopping list");
  test::writeFile(dir / "plain", "a file");
  // Makes summary.txt a folder, so it cannot be opened as a file for writing.
  fs::create_directories(dir / "taken/summary.txt");
  struct Case {
    const char* name;
    // The lambdas are stored as plain function pointers and cannot capture, so the scratch folder
    // is passed in as an argument.
    void (*change)(sim::cli::SweepOptions&, const test::ScratchDir&);
    std::string message;
  };
  const Case cases[] = {
      {"no runs", [](auto& o, auto&) { o.runs = 0; }, "want --runs N"},
      {"bad shard", [](auto& o, auto&) { o.shard = "3/3"; }, "bad --shard '3/3'"},
      {"shard of text", [](auto& o, auto&) { o.shard = "a/b"; }, "bad --shard 'a/b'"},
      {"shard with control bytes", [](auto& o, auto&) { o.shard = "\x1b]0;owned\x07"; },
       "bad --shard '\\x1b]0;owned\\x07'"},
      {"only beyond the runs", [](auto& o, auto&) { o.only = 8; }, "--only 8 is not a run"},
      {"only below 0", [](auto& o, auto&) { o.only = -1; },
       "--only -1 is not a run of --runs 8: want 0 to 7"},
      {"bad dispersion line", [](auto& o, auto& d) { o.dispersions = d / "bad.dispersions"; },
       "bad.dispersions:2: bad standard deviation 'fast'"},
      {"a word of megabytes", [](auto& o, auto& d) { o.dispersions = d / "long.dispersions"; },
       "long.dispersions:1: unknown quantity '" + std::string(40, 'w') + "...': want"},
      {"no dispersion file", [](auto& o, auto& d) { o.dispersions = d / "none"; },
       "cannot open dispersion file: no such file"},
      {"dispersions from a device", [](auto& o, auto&) { o.dispersions = "/dev/zero"; },
       "/dev/zero: cannot open dispersion file: it is a device"},
      {"dispersions from a folder", [](auto& o, auto& d) { o.dispersions = d.path(); },
       "cannot open dispersion file: it is a folder"},
      {"scenario from a FIFO", [](auto& o, auto& d) { o.scenario = d / "fifo.scn"; },
       "fifo.scn: cannot open scenario file: it is a FIFO"},
      {"no vessel", [](auto& o, auto& d) { o.scenario = d / "empty.scn"; },
       "empty.scn: the ship list holds no vessel"},
      {"no out", [](auto& o, auto&) { o.out.clear(); }, "want --out DIR"},
      {"out is a file", [](auto& o, auto& d) { o.out = d / "plain"; }, "it is not a folder"},
      {"out below a file", [](auto& o, auto& d) { o.out = d / "plain/results"; },
       "plain/results: cannot create the output folder: Not a directory"},
      {"a summary of the user's", [](auto& o, auto& d) { o.out = d / "theirs"; },
       "theirs/summary.txt: the folder holds summary.txt but no sweep's manifest"},
      {"a manifest of the user's", [](auto& o, auto& d) { o.out = d / "foreign"; },
       "foreign/sweep.txt: this sweep.txt is not a sweep's manifest"},
      // The results are opened before the scenario is loaded, let alone flown.
      {"a result's name taken by a folder",
       [](auto& o, auto& d) {
         // Two things are wrong at once, and the expected message names the result file, not the
         // clock. That fixes the order: a sweep that could not save its results stops before it
         // spends time on the scenario.
         o.out = d / "taken";
         o.scenario = d / "stuck.scn";
       },
       "taken/summary.txt: cannot write file"},
      {"step too long", [](auto& o, auto&) { o.dt_s = 0.5; }, "bad --dt 0.5"},
      {"clock that cannot advance", [](auto& o, auto& d) { o.scenario = d / "stuck.scn"; },
       "stuck.scn:9: SimTime 10000000000000000 s is too large"},
  };
  constexpr std::size_t longestMessage = 400;  // a bad token is quoted, never shown whole
  for (const Case& c : cases) {
    // Both "made" and "made/out" would be new, so the check for "made" below covers each folder
    // level that the sweep might have created. Cases that set another output folder pass that
    // check without effort.
    auto options = shortSweep(dir / "made/out");
    c.change(options, dir);
    const Outcome refused = sweep(options);
    EXPECT_EQ(refused.exitCode, 2) << c.name;
    EXPECT_NE(refused.err.find(c.message), std::string::npos) << c.name << ": " << refused.err;
    EXPECT_LT(refused.err.size(), longestMessage) << c.name;
    EXPECT_FALSE(fs::exists(dir / "made")) << c.name << ": a folder the refused sweep made";
  }
  // A refusal must leave the user's files as they were, and must not have started writing a table
  // beside them.
  EXPECT_EQ(test::readFile(dir / "theirs/summary.txt"), "my own summary");
  EXPECT_EQ(test::readFile(dir / "foreign/sweep.txt"), "my shopping list");
  EXPECT_FALSE(fs::exists(dir / "theirs/runs.csv"));
}

// Merge reads only regular files: a FIFO in place of a shard's table would hold it for ever.
TEST_F(ShortSweep, MergeRefusesTablesThatAreNotRegularFiles) {
  test::ScratchDir dir;
  const fs::path shard = dir / "shard";
  fs::create_directories(shard);
  // The manifest is a real one from the reference sweep, so the merge accepts the folder as a
  // shard and goes on to the table, which is the file under test.
  fs::copy_file(dir_->path() / "one/sweep.txt", shard / "sweep.txt");
  // No process writes to this FIFO. Reaching the assertions at all shows that the merge looked at
  // the kind of file before opening it.
  ASSERT_EQ(::mkfifo((shard / "runs.csv").c_str(), 0600), 0);
  const Outcome refused = merge({shard}, dir / "merged");
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_NE(refused.err.find("runs.csv: cannot open runs table: it is a FIFO"), std::string::npos)
      << refused.err;
  EXPECT_FALSE(fs::exists(dir / "merged"));
}

}  // namespace
