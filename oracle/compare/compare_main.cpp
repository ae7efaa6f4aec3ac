// nerova-oracle-compare: compares one flight in nerova-sim with the same flight in the
// simulator (the recorder's files), appends the tables to a Markdown file and says whether
// any difference is beyond its tolerance without being a known failure.
//   exit 0: none; 1: some (or, with --strict, a known failure that passes); 2: bad input
#include <CLI/CLI.hpp>
#include <fstream>
#include <iostream>

#include "oracle/compare/comparison.h"
#include "oracle/compare/flight_files.h"
#include "oracle/compare/known_failures.h"
#include "oracle/compare/report.h"

namespace {

struct Options {
  std::string run, title, hostTrace, hostEvents, simTrace, simEvents, known, table;
  double dt_s = 0;
  bool strict = false;
};

int compare(const Options& o) {
  const oracle::Flight host = oracle::readFlight(o.hostTrace, o.hostEvents, o.dt_s);
  const oracle::Flight simulator = oracle::readFlight(o.simTrace, o.simEvents, o.dt_s);
  const std::vector<oracle::KnownFailure> known =
      o.known.empty() ? std::vector<oracle::KnownFailure>{} : oracle::readKnownFailures(o.known);
  const std::vector<oracle::Check> checks = oracle::compareFlights(host, simulator, o.dt_s, o.run);
  const oracle::Report report =
      oracle::reportOf(o.title.empty() ? o.run : o.title, o.dt_s, checks, known);
  std::ofstream table(o.table, std::ios::app);
  table << report.markdown << "\n";
  if (!table.flush()) throw std::runtime_error(o.table + ": cannot write");
  for (const oracle::Check& c : checks) {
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
  return t.failed > 0 || (o.strict && t.knownPassed > 0) ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Compare a flight in nerova-sim with the same flight in the simulator"};
  Options o;
  app.add_option("--run", o.run, "The flight's name in the check ids, e.g. Descent@0.01")
      ->required();
  app.add_option("--title", o.title, "The tables' heading (default: the run's name)");
  app.add_option("--dt", o.dt_s, "The step both flew at, s")
      ->required()
      ->check(CLI::PositiveNumber);
  app.add_option("--host-trace", o.hostTrace, "nerova-sim's --trace")->required();
  app.add_option("--host-events", o.hostEvents, "nerova-sim's --events")->required();
  app.add_option("--sim-trace", o.simTrace, "The recorder's trace")->required();
  app.add_option("--sim-events", o.simEvents, "The recorder's events")->required();
  app.add_option("--known", o.known, "The known failures");
  app.add_option("--table", o.table, "Markdown file to append the tables to")->required();
  app.add_flag("--strict", o.strict, "Fail too when a known failure passes");
  CLI11_PARSE(app, argc, argv);
  try {
    return compare(o);
  } catch (const std::exception& error) {
    std::cerr << "nerova-oracle-compare: " << error.what() << "\n";
    return 2;
  }
}
