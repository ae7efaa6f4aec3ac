// nerova-sim: the headless host. `fly` flies a scenario, `inspect` shows a vessel class, a
// scenario's or a file's meshes, `sweep` flies many descents; --version names the build.
#include <fcntl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <sstream>

#include "sim/cli/build_version.h"
#include "sim/cli/fly_command.h"
#include "sim/cli/inspect_command.h"
#include "sim/cli/sweep_command.h"
#include "sim/cli/sweep_merge_command.h"
#include "sim/runtime/host_error.h"
#include "sim/runtime/output_file.h"
#include "sim/runtime/signal_cleanup.h"
#include "sim/sweep/progress_line.h"

namespace {

constexpr int badInputOrOutput = 2;

// A standard stream that was closed at the start is held by a read-only descriptor of the
// null device, so that no file the tool opens takes its number and receives what is meant for
// the stream; writing to it still fails, as writing to a closed stream does.
void holdClosedStandardStreams() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int held = ::open("/dev/null", O_RDONLY | O_NOCTTY);
    if (held >= 0 && held != fd) {
      ::dup2(held, fd);
      ::close(held);
    }
  }
}

// What a command showed goes to stdout in one piece; a failure to write it fails the run.
int show(const std::string& text, int code) {
  const int error = sim::writeWhole(STDOUT_FILENO, text);
  if (error == 0) return code;
  std::cerr << "nerova-sim: cannot write to stdout: " << std::strerror(error) << "\n";
  return code == 0 ? badInputOrOutput : code;
}

// What a command wrote to std::cout as it went; a failure to write it fails the run.
int shownLive(int code) {
  errno = 0;
  std::cout.flush();
  if (std::cout) return code;
  const int error = errno;
  std::cerr << "nerova-sim: cannot write to stdout"
            << (error != 0 ? std::string(": ") + std::strerror(error) : std::string()) << "\n";
  return code == 0 ? badInputOrOutput : code;
}

// A usage error as the parser words it, each of the user's words in it cut short and every
// control byte escaped, as every other message is.
int refuseUsage(CLI::App& app, const CLI::ParseError& error) {
  if (error.get_exit_code() == 0) return app.exit(error);  // --help
  std::string message;
  std::istringstream words(error.what());
  for (std::string word; std::getline(words, word, ' ');)
    message += (message.empty() ? "" : " ") + sim::shortToken(word);
  std::cerr << sim::cli::terminalText(message) << "\nRun with --help for more information.\n";
  return badInputOrOutput;
}

void addFly(CLI::App& app, sim::cli::FlyOptions& options) {
  CLI::App* fly = app.add_subcommand("fly", "Fly a scenario headless");
  fly->add_option("scenario", options.scenario, "Scenario file (default: the bundled descent)");
  fly->add_option("--root", options.root, "Add-on tree with Config/, Modules/ and Scenarios/");
  fly->add_option("--dt", options.dt_s, "Time step, s")->capture_default_str();
  fly->add_option("--until", options.until,
                  "'landed' (every vessel, at most 3600 s) or simulated seconds from the start")
      ->capture_default_str();
  fly->add_option("--save", options.save, "Write the whole scenario at the end");
  fly->add_option("--events", options.events, "Write the events as JSON Lines");
  fly->add_option("--calls", options.calls, "Write every module-to-host call as JSON Lines");
  fly->add_option("--key", options.keys,
                  "Tap a key at simulation time T: T:KEY (J, O, S, A or a scan code)");
  fly->add_option("--hold", options.holds, "Hold a key from simulation time T: T:KEY:SECONDS");
  fly->add_flag("--visual", options.visual, "Give every vessel a visual from the start");
  fly->add_option("--trace", options.trace, "Write the trajectory as CSV, one row per vessel");
  fly->add_option("--trace-every", options.traceEvery, "Steps between trace rows")
      ->capture_default_str();
  fly->add_option("--plot", options.plot, "Draw altitude and vertical speed as an SVG chart");
  fly->add_option("--wind", options.wind, "A wind E,N: m/s towards the east and the north");
  fly->add_option("--replay", options.replay,
                  "Write a page that plays the flight in 3D in a browser (gives visuals)");
}

void addInspect(CLI::App& app, sim::cli::InspectOptions& options) {
  CLI::App* inspect = app.add_subcommand(
      "inspect", "Show what a vessel class declares, or the meshes of a scenario or a mesh file");
  inspect
      ->add_option("class", options.className,
                   "Vessel class (Config/Vessels/<class>.cfg), scenario (.scn) or mesh file (.msh)")
      ->required();
  inspect->add_option("--root", options.root, "Add-on tree with Config/ and Modules/");
  inspect->add_option("--polar", options.polar, "Write each airfoil's polar as CSV");
  inspect->add_option("--plot", options.plot, "Draw each airfoil's polar as an SVG chart");
}

CLI::App* addSweep(CLI::App& app, sim::cli::SweepOptions& options, sim::cli::MergeOptions& merge) {
  CLI::App* sweep = app.add_subcommand("sweep", "Fly many descents with their starts dispersed");
  sweep->add_option("scenario", options.scenario, "Scenario file (default: the bundled descent)");
  sweep->add_option("--runs", options.runs, "Number of runs");
  sweep->add_option("--dispersions", options.dispersions,
                    "Dispersion file (default: the bundled example)");
  sweep->add_option("--seed", options.seed, "Seed of the dispersions")->capture_default_str();
  sweep->add_option("--jobs", options.jobs, "Threads; 0 or left out: one per core it may use")
      ->check(CLI::Validator(
          [](const std::string& value) {
            return value.empty() ? std::string(
                                       "--jobs is empty: want a number of threads, or 0 "
                                       "for one per core")
                                 : std::string();
          },
          "N", "not empty"));
  sweep->add_option("--shard", options.shard, "K/M: fly only the runs i with i mod M = K");
  sweep->add_option("--only", options.only, "Fly run i alone and show it as fly does");
  sweep->add_option("--root", options.root, "Add-on tree with Config/, Modules/ and Scenarios/");
  sweep->add_option("--dt", options.dt_s, "Time step, s")->capture_default_str();
  sweep->add_option("--out", options.out, "Folder for runs.csv, summary.txt, footprint.svg");
  CLI::App* join = sweep->add_subcommand("merge", "Join shard folders into one sweep's results");
  join->add_option("shards", merge.shards, "Shard folders")->required();
  join->add_option("--out", merge.out, "Folder for the joined results")->required();
  return sweep;
}

}  // namespace

int main(int argc, char** argv) {
  holdClosedStandardStreams();
  // A reader that goes away is a write failure with its reason, not the end of the process.
  std::signal(SIGPIPE, SIG_IGN);
  sim::removeTemporariesOnSignals();
  CLI::App app{"nerova-sim: flies descent-capsule vessel modules headless"};
  app.require_subcommand(1);
  app.set_version_flag("--version",
                       std::string("nerova-sim ") + NEROVA_VERSION + " (" + NEROVA_COMMIT + ")",
                       "Show the version and the commit of this build, and exit");
  sim::cli::FlyOptions fly;
  addFly(app, fly);
  sim::cli::InspectOptions inspect;
  addInspect(app, inspect);
  sim::cli::SweepOptions sweep;
  sim::cli::MergeOptions merge;
  CLI::App* sweepCommand = addSweep(app, sweep, merge);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return refuseUsage(app, error);
  }
  std::ostringstream shown;
  if (app.got_subcommand("fly")) {
    const int code = sim::cli::runFly(fly, shown, std::cerr);
    return show(shown.str(), code);
  }
  if (app.got_subcommand("sweep")) {
    // The progress line is live, so the sweep writes to stdout as it goes.
    const int code =
        sweepCommand->got_subcommand("merge")
            ? sim::cli::runMerge(merge, std::cout, std::cerr)
            : sim::cli::runSweep(sweep, std::cout, std::cerr, sim::cli::stdoutIsTerminal());
    return shownLive(code);
  }
  if (app.got_subcommand("inspect")) {
    const int code = sim::cli::runInspect(inspect, shown, std::cerr);
    return show(shown.str(), code);
  }
  return badInputOrOutput;
}
