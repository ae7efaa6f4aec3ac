// nerova-sim: the headless host. `fly` flies a scenario.
#include <CLI/CLI.hpp>
#include <iostream>

#include "sim/cli/fly_command.h"
#include "sim/cli/inspect_command.h"

namespace {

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
}

void addInspect(CLI::App& app, sim::cli::InspectOptions& options) {
  CLI::App* inspect = app.add_subcommand("inspect", "Show what a vessel class declares");
  inspect->add_option("class", options.className, "Vessel class (Config/Vessels/<class>.cfg)")
      ->required();
  inspect->add_option("--root", options.root, "Add-on tree with Config/ and Modules/");
  inspect->add_option("--polar", options.polar, "Write each airfoil's polar as CSV");
  inspect->add_option("--plot", options.plot, "Draw each airfoil's polar as an SVG chart");
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"nerova-sim: flies descent-capsule vessel modules headless"};
  app.require_subcommand(1);
  sim::cli::FlyOptions fly;
  addFly(app, fly);
  sim::cli::InspectOptions inspect;
  addInspect(app, inspect);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int code = app.exit(error);
    return code == 0 ? 0 : 2;
  }
  if (app.got_subcommand("fly")) return sim::cli::runFly(fly, std::cout, std::cerr);
  if (app.got_subcommand("inspect")) return sim::cli::runInspect(inspect, std::cout, std::cerr);
  return 2;
}
