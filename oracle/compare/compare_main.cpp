// nerova-oracle-compare: compares one flight in nerova-sim with the same flight in the
// simulator (the recorder's files), appends the tables to a Markdown file and says whether
// any difference is beyond its tolerance without being a known failure.
//   exit 0: none; 1: some (or, with --strict, a known failure that passes); 2: bad input
#include <CLI/CLI.hpp>
#include <fstream>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "oracle/compare/comparison.h"
#include "oracle/compare/flight_files.h"
#include "oracle/compare/ground_rest.h"
#include "oracle/compare/known_failures.h"
#include "oracle/compare/report.h"

namespace {

// An option that was not given leaves its string empty, and the code below tests for just that:
// without a title the run's name is the heading, without a known file no failure counts as known.
struct Options {
  std::string run, title, hostTrace, hostEvents, simTrace, simEvents, known, table;
  double dt_s = 0;
  bool strict = false;
  bool rest = false;                         // check each vessel's rest on the ground too
  bool simulatorOnly = false;                // the simulator's flight alone: its rest only
  std::vector<std::string> touchdownPoints;  // NAME=x,y,z;x,y,z;x,y,z
};

// Splits each entry at its first '=', so a vessel's name may hold spaces but no '='. A second
// entry for the same vessel replaces the first. restsPass calls this, so the entries are looked at
// only when a rest is checked.
std::map<std::string, oracle::TouchdownPoints> pointsByVessel(const Options& o) {
  std::map<std::string, oracle::TouchdownPoints> points;
  for (const std::string& entry : o.touchdownPoints) {
    const auto equals = entry.find('=');
    // An '=' at position 0 is refused like a missing one, since the points would belong to no
    // vessel.
    if (equals == std::string::npos || equals == 0)
      throw std::runtime_error("--touchdown-points: want NAME=x,y,z;x,y,z;x,y,z: '" + entry + "'");
    points[entry.substr(0, equals)] = oracle::parseTouchdownPoints(entry.substr(equals + 1));
  }
  return points;
}

// Each vessel's rest on the ground in one host's flight: the table appended, each vessel that
// fails named on stdout. True when every vessel passes.
bool restsPass(const std::string& host, const oracle::Flight& flight, const Options& o,
               std::ofstream& table) {
  const std::vector<oracle::Rest> rests = oracle::restOf(flight, pointsByVessel(o));
  table << oracle::restTable(host, rests) << "\n";
  // Only an entry that did not pass clears this, so a flight for which restOf returns nothing
  // passes.
  bool passed = true;
  for (const oracle::Rest& r : rests) {
    // There is no early return at the first failure: each failing vessel gets its own line.
    if (r.passed()) continue;
    passed = false;
    std::cout << "FAIL " << o.run << "/" << host << "/" << r.vessel << "/rest: landed after "
              << (r.landedAfter_s ? std::to_string(*r.landedAfter_s) + " s" : "never")
              << ", fastest " << r.fastestAfter_m_s << " m/s after arriving at " << r.arrival_m_s
              << " m/s, lowest touchdown point up to "
              << (r.highestAfter_m ? std::to_string(*r.highestAfter_m) + " m"
                                   : "unknown (no points)")
              << "\n";
  }
  return passed;
}

// The simulator's flight alone, at a step nerova-sim does not fly: its rest on the ground.
int checkSimulatorOnly(const Options& o) {
  // Read before the table is opened, so a flight that cannot be read throws without leaving a
  // heading behind.
  const oracle::Flight simulator = oracle::readFlight(o.simTrace, o.simEvents, o.dt_s);
  std::ofstream table(o.table, std::ios::app);
  table << "### " << (o.title.empty() ? o.run : o.title) << "\n\n";
  const bool passed = restsPass("the simulator", simulator, o, table);
  // An ofstream does not throw by default when it cannot open or write, it drops what is streamed.
  // The flush empties the buffer, and the state tested here also holds a failed open, so either
  // one reaches main's catch as an exception.
  if (!table.flush()) throw std::runtime_error(o.table + ": cannot write");
  std::cout << o.run << ": the simulator alone, rest on the ground " << (passed ? "ok" : "FAIL")
            << "\n";
  return passed ? 0 : 1;
}

int compare(const Options& o) {
  // Both flights are numbered in steps with the same dt_s, because the comparison pairs their
  // samples by step number and not by time.
  const oracle::Flight host = oracle::readFlight(o.hostTrace, o.hostEvents, o.dt_s);
  const oracle::Flight simulator = oracle::readFlight(o.simTrace, o.simEvents, o.dt_s);
  const std::vector<oracle::KnownFailure> known =
      o.known.empty() ? std::vector<oracle::KnownFailure>{} : oracle::readKnownFailures(o.known);
  const std::vector<oracle::Check> checks = oracle::compareFlights(host, simulator, o.dt_s, o.run);
  const oracle::Report report =
      oracle::reportOf(o.title.empty() ? o.run : o.title, o.dt_s, checks, known);
  // Opened only after the files are read and compared, so a bad trace, events or known file adds
  // nothing to it. Append mode lets several runs gather their tables in one file.
  std::ofstream table(o.table, std::ios::app);
  table << report.markdown << "\n";
  bool restsPassed = true;
  if (o.rest) {
    // Two named results, not two calls joined by &&: that would skip the simulator's table and
    // messages whenever nerova-sim's rest had failed.
    const bool hostRests = restsPass("nerova-sim", host, o, table);
    const bool simulatorRests = restsPass("the simulator", simulator, o, table);
    restsPassed = hostRests && simulatorRests;
  }
  if (!table.flush()) throw std::runtime_error(o.table + ": cannot write");
  for (const oracle::Check& c : checks) {
    // A check without a counterpart keeps a difference of 0, and its note alone tells why it
    // failed. At a step of 0.01 an event that only nerova-sim has prints "0 s (tolerance 0.01),
    // not in the simulator".
    const oracle::Verdict verdict = oracle::verdictOf(c, known);
    if (verdict == oracle::Verdict::Failed)
      std::cout << "FAIL " << c.id << ": " << c.difference << " " << c.unit << " (tolerance "
                << c.tolerance << ")" << (c.note.empty() ? "" : ", " + c.note) << "\n";
    else if (verdict == oracle::Verdict::KnownPassed)
      std::cout << "ok but listed known: " << c.id << "\n";
  }
  const oracle::Tally& t = report.tally;
  std::cout << o.run << ": " << t.passed << " ok, " << t.failed << " FAIL, " << t.known
            << " known failures, " << t.knownPassed << " listed known but ok\n";
  // The conditional binds more loosely than ||, so the whole chain chooses the exit code. A failed
  // rest counts by itself, without a look at the known failures.
  return t.failed > 0 || !restsPassed || (o.strict && t.knownPassed > 0) ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Compare a flight in nerova-sim with the same flight in the simulator"};
  Options o;
  app.add_option("--run", o.run, "The flight's name in the check ids, e.g. Descent@0.01")
      ->required();
  app.add_option("--title", o.title, "The tables' heading (default: the run's name)");
  // Must be positive because readFlight divides by it to number the samples.
  app.add_option("--dt", o.dt_s, "The step both flew at, s")
      ->required()
      ->check(CLI::PositiveNumber);
  app.add_flag("--rest", o.rest,
               "Check too that each vessel, in each host, is landed within 20 s of its first "
               "touchdown, never faster than it arrived, its lowest touchdown point never more "
               "than 1 m up");
  app.add_option(
      "--touchdown-points", o.touchdownPoints,
      "A vessel's touchdown points for --rest: NAME=x,y,z;x,y,z;x,y,z (vessel frame, m)");
  app.add_flag("--simulator-only", o.simulatorOnly,
               "Only the simulator's flight, at a step nerova-sim does not fly: its rest on the "
               "ground");
  app.add_option("--host-trace", o.hostTrace, "nerova-sim's --trace")->excludes("--simulator-only");
  app.add_option("--host-events", o.hostEvents, "nerova-sim's --events")
      ->excludes("--simulator-only");
  app.add_option("--sim-trace", o.simTrace, "The recorder's trace")->required();
  app.add_option("--sim-events", o.simEvents, "The recorder's events")->required();
  app.add_option("--known", o.known, "The known failures");
  app.add_option("--table", o.table, "Markdown file to append the tables to")->required();
  app.add_flag("--strict", o.strict, "Fail too when a known failure passes");
  // The macro returns from main itself when parsing fails or help is asked for, so the code below
  // sees only options that parsed.
  CLI11_PARSE(app, argc, argv);
  // These two cannot be marked required above, since --simulator-only excludes them; the need
  // depends on the flag and is tested by hand.
  if (!o.simulatorOnly && (o.hostTrace.empty() || o.hostEvents.empty())) {
    std::cerr << "nerova-oracle-compare: --host-trace and --host-events are required without "
                 "--simulator-only\n";
    return 2;
  }
  try {
    // checkSimulatorOnly checks the rest whether or not --rest was given, while compare does so
    // only with it. Exceptions from either become exit code 2, apart from the 1 of a difference.
    return o.simulatorOnly ? checkSimulatorOnly(o) : compare(o);
  } catch (const std::exception& error) {
    std::cerr << "nerova-oracle-compare: " << error.what() << "\n";
    return 2;
  }
}
