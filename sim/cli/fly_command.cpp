/*
 * Takes one flight from its options to an exit code. fly checks the options, opens the outputs and
 * loads the scenario, then repeats one cycle: feed keys, step the world, check the state, drain
 * the call log, let the watch sample. The Simulation is the state they all share, and its clock
 * decides both when keys act and when the loop ends. Files are committed after the loop, so an
 * exception on the way reaches runFly, which turns it into a message and a code, before that
 * commit.
 */
#include "sim/cli/fly_command.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <ostream>

#include "sim/cli/command_options.h"
#include "sim/cli/flight_guard.h"
#include "sim/cli/flight_watch.h"
#include "sim/cli/key_schedule.h"
#include "sim/outputs/event_recorder.h"
#include "sim/outputs/fly_outputs.h"
#include "sim/outputs/terminal_text.h"
#include "sim/runtime/host_error.h"
#include "sim/runtime/line_fields.h"
#include "sim/runtime/world_step.h"
#include "sim/scenario/scenario_file.h"
#include "sim/sweep/descent_run.h"

namespace sim::cli {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t keyStateSize = 256;
// The top bit of a key's byte marks it as held; all other bytes of the state stay zero.
constexpr char keyHeld = static_cast<char>(0x80);

// Simulated seconds to fly from the start; "landed" means until every vessel is landed, capped.
struct StopRule {
  bool untilLanded = true;
  double flight_s = maxFlight_s;
};

// A plain decimal number of seconds from 0 to the cap: no infinity, no NaN, no hexadecimal.
StopRule parseUntil(const std::string& text) {
  if (text == "landed") return {true, maxFlight_s};
  double seconds = 0;
  const char* last = text.data() + text.size();
  // from_chars stops at the first character it cannot use, so "12x" or "0x10" leaves end short of
  // last and is refused below.
  const auto [end, error] = std::from_chars(text.data(), last, seconds);
  // from_chars also accepts "inf" and "nan". The range test is written as a negated "inside"
  // because every comparison with NaN is false, so NaN fails it too.
  if (text.empty() || error != std::errc() || end != last ||
      !(seconds >= 0 && seconds <= maxFlight_s))
    throw HostError("bad --until " + quotedToken(text) + ": want 'landed' or seconds from 0 to " +
                    secondsText(maxFlight_s));
  return {false, seconds};
}

std::vector<KeyPress> parseKeys(const FlyOptions& options) {
  std::vector<KeyPress> keys;
  for (const auto& text : options.keys) keys.push_back(parseKeyPress(text, false));
  for (const auto& text : options.holds) keys.push_back(parseKeyPress(text, true));
  return keys;
}

// Feeds one frame's keys to the focus vessel: presses, the held state, releases.
void feedKeys(Simulation& simulation, Vessel& focus, const std::vector<KeyPress>& keys, double dt_s,
              EventRecorder& recorder) {
  VESSEL2* callbacks = focus.callbacks();
  // A vessel without callbacks gets no keys, and none are recorded as events for it either.
  if (callbacks == nullptr || keys.empty()) return;
  const double t0 = simulation.time_s;
  char kstate[keyStateSize] = {};
  bool anyHeld = false;
  std::vector<std::pair<const KeyPress*, KeyFrame>> frames;
  // The whole held state is built before the first callback, so a press handler already sees every
  // key held in this frame, not just those listed before its own.
  for (const KeyPress& key : keys) {
    const KeyFrame frame = keyFrame(key, t0, t0 + dt_s);
    if (frame.held) {
      kstate[key.code] = keyHeld;
      anyHeld = true;
    }
    frames.emplace_back(&key, frame);
  }
  // The callbacks are module code, so they run inside dispatch with the focus vessel. Presses go
  // first and releases last: a tap that starts and ends within one frame still arrives as down,
  // then up.
  simulation.dispatch(&focus, [&] {
    for (auto& [key, frame] : frames)
      if (frame.pressed) {
        recorder.recordKey(simulation, focus, key->name, true);
        callbacks->clbkConsumeBufferedKey(key->code, true, kstate);
      }
    // One call carries all the held keys together, and a frame with none held makes no such call.
    if (anyHeld) callbacks->clbkConsumeDirectKey(kstate);
    for (auto& [key, frame] : frames)
      if (frame.released) {
        recorder.recordKey(simulation, focus, key->name, false);
        callbacks->clbkConsumeBufferedKey(key->code, false, kstate);
      }
  });
}

// What the host found wanting while the modules worked, each message on a line of its own.
void reportHostWarnings(Simulation& simulation, std::ostream& err) {
  for (const std::string& warning : simulation.takeWarnings()) err << terminalText(warning) << "\n";
}

// Key times are on the simulation clock; one before the scenario's start would never come.
void refuseKeysBeforeStart(const std::vector<KeyPress>& keys, double start_s) {
  for (const KeyPress& key : keys)
    if (key.start_s + clockSlack_s < start_s)
      throw HostError("key " + key.name + " at " + std::to_string(key.start_s) +
                      " s comes before the scenario's start at " + std::to_string(start_s) +
                      " s (key times are simulation time)");
}

int fly(const FlyOptions& options, std::ostream& out, std::ostream& err) {
  checkStep(options.dt_s);
  const StopRule stop = parseUntil(options.until);
  const std::vector<KeyPress> keys = parseKeys(options);
  const fs::path root = resolveAddonRoot(options.root);
  const fs::path scenario = resolveScenario(options.scenario, root);

  FlyOutputs outputs(
      {options.save, options.events, options.calls, options.trace, options.plot, options.replay});

  Simulation simulation(root / "Modules");
  if (!options.wind.empty()) simulation.wind = parseWind(options.wind);
  // Set before the load, so that calls made by modules while loading are logged too.
  simulation.calls().enabled = outputs.wantsCalls();
  const ScenarioDocument document = loadScenario(simulation, scenario, root);
  // The timeline starts with the flight: what the load itself assembles is not an event.
  EventRecorder recorder;
  simulation.onEvent = [&](const HostEvent& event) { recorder.record(simulation, event); };
  for (const auto& warning : document.warnings)
    err << terminalText(scenario.string() + ": " + warning) << "\n";
  reportHostWarnings(simulation, err);
  if (options.prepareStart) options.prepareStart(simulation);
  // A replay draws the canopies as the capsule turns them, which it does only for a visual.
  if (options.visual || !options.replay.empty())
    for (const auto& vessel : simulation.vessels()) simulation.createVisual(*vessel);
  refreshFlightReadouts(simulation);
  FlightWatch watch(options, simulation, outputs.trace(), outputs.plot(), outputs.replay());
  FlightGuard guard(simulation);

  // The flight time counts from the scenario's own clock: a start at 100 s with --until 60 ends at
  // 160 s.
  const double end_s = simulation.time_s + stop.flight_s;
  refuseStuckClock(document, simulation, options.dt_s, end_s);
  refuseKeysBeforeStart(keys, simulation.time_s);
  Vessel* focus = simulation.vessels().empty() ? nullptr : simulation.vessels().front().get();
  // Summed steps rarely hit end_s exactly. Without the slack, a clock a hair below the end would
  // fly one step too many.
  while (simulation.time_s + clockSlack_s < end_s) {
    // Tested before the step, so a scenario that starts landed flies no step at all. With a number
    // of seconds, landing does not end the flight.
    if (stop.untilLanded && allLanded(simulation)) break;
    if (focus != nullptr) feedKeys(simulation, *focus, keys, options.dt_s, recorder);
    stepWorld(simulation, options.dt_s);
    // The guard comes before the watch, so that a state it refuses by throwing is not sampled.
    guard.afterStep(simulation, options.dt_s);
    outputs.drainCalls(simulation);
    watch.afterStep(simulation, recorder);
  }
  reportHostWarnings(simulation, err);  // meshes a module loaded on the way
  if (stop.untilLanded && !allLanded(simulation))
    err << terminalText(scenario.string()) << ": not every vessel landed within " << maxFlight_s
        << " s\n";

  // The watch writes into files that outputs owns, so this must come before commit puts them in
  // place.
  watch.finish(simulation, recorder, scenario, root);
  outputs.commit(simulation, document, recorder);
  // Printed last, so a failed commit leaves no timeline or summary on the output. A flight that
  // ran out of time without landing has warned above but still returns 0.
  out << recorder.timeline() << flightSummary(simulation, recorder);
  return 0;
}

}  // namespace

int runFly(const FlyOptions& options, std::ostream& out, std::ostream& err) {
  try {
    return fly(options, out, err);
  } catch (const HostError& error) {
    // The command's name is put in front only when the error names no file. The specific handlers
    // stand before std::exception, which would catch any type derived from it first.
    err << (error.file().empty() ? "nerova-sim fly: " : "") << terminalText(error.where()) << "\n";
    return 2;
  } catch (const FlightDiverged& error) {
    err << "nerova-sim fly: " << terminalText(error.what()) << "\n";
    return divergedExitCode;
  } catch (const std::exception& error) {
    err << "nerova-sim: internal failure: " << terminalText(error.what()) << "\n";
    return 1;
  } catch (...) {
    err << "nerova-sim: internal failure\n";
    return 1;
  }
}

}  // namespace sim::cli
