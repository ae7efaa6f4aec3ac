#include "sim/cli/fly_command.h"

#include <cstdlib>
#include <filesystem>
#include <ostream>

#include "sim/cli/addon_root.h"
#include "sim/cli/event_recorder.h"
#include "sim/cli/flight_watch.h"
#include "sim/cli/fly_outputs.h"
#include "sim/cli/key_schedule.h"
#include "sim/cli/number_text.h"
#include "sim/runtime/host_error.h"
#include "sim/runtime/world_step.h"
#include "sim/scenario/scenario_file.h"

namespace sim::cli {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t keyStateSize = 256;
constexpr char keyHeld = static_cast<char>(0x80);

fs::path resolveScenario(const FlyOptions& options, const fs::path& root) {
  if (options.scenario.empty()) return root / defaultScenario;
  const fs::path given = options.scenario;
  std::error_code unreadable;  // the load names the file it cannot open
  if (fs::exists(given, unreadable) || given.is_absolute()) return given;
  if (fs::exists(root / given, unreadable)) return root / given;
  return given;
}

// Simulated seconds to fly; "landed" means until every vessel is landed, capped.
struct StopRule {
  bool untilLanded = true;
  double end_s = maxFlight_s;
};

StopRule parseUntil(const std::string& text, double start_s) {
  if (text == "landed") return {true, start_s + maxFlight_s};
  char* end = nullptr;
  const double seconds = std::strtod(text.c_str(), &end);
  if (text.empty() || end != text.c_str() + text.size() || !(seconds >= 0))
    throw HostError("bad --until '" + text + "': want 'landed' or seconds >= 0");
  return {false, start_s + seconds};
}

// Landed itself, or riding on a vessel that is: a part never released comes down with its
// carrier.
bool isDown(const Vessel& vessel) {
  constexpr int deepestRiderChain = 16;  // children of children, as far as any assembly goes
  const Vessel* carrier = &vessel;
  for (int depth = 0; depth < deepestRiderChain; ++depth) {
    const Attachment* link = carrier->parentLink();
    if (link == nullptr) return carrier->status == FlightStatus::Landed;
    carrier = link->mate->owner;
  }
  return false;
}

bool allLanded(const Simulation& simulation) {
  for (const auto& vessel : simulation.vessels())
    if (!isDown(*vessel)) return false;
  return true;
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
  if (callbacks == nullptr || keys.empty()) return;
  const double t0 = simulation.time_s;
  char kstate[keyStateSize] = {};
  bool anyHeld = false;
  std::vector<std::pair<const KeyPress*, KeyFrame>> frames;
  for (const KeyPress& key : keys) {
    const KeyFrame frame = keyFrame(key, t0, t0 + dt_s);
    if (frame.held) {
      kstate[key.code] = keyHeld;
      anyHeld = true;
    }
    frames.emplace_back(&key, frame);
  }
  simulation.dispatch(&focus, [&] {
    for (auto& [key, frame] : frames)
      if (frame.pressed) {
        recorder.recordKey(simulation, focus, key->name, true);
        callbacks->clbkConsumeBufferedKey(key->code, true, kstate);
      }
    if (anyHeld) callbacks->clbkConsumeDirectKey(kstate);
    for (auto& [key, frame] : frames)
      if (frame.released) {
        recorder.recordKey(simulation, focus, key->name, false);
        callbacks->clbkConsumeBufferedKey(key->code, false, kstate);
      }
  });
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
  if (!(options.dt_s > 0)) throw HostError("bad --dt: want a step > 0 s");
  const std::vector<KeyPress> keys = parseKeys(options);
  const fs::path root = resolveAddonRoot(options.root);
  const fs::path scenario = resolveScenario(options, root);

  FlyOutputs outputs({options.save, options.events, options.calls});

  Simulation simulation(root / "Modules");
  if (!options.wind.empty()) simulation.wind = parseWind(options.wind);
  simulation.calls().enabled = outputs.wantsCalls();
  const ScenarioDocument document = loadScenario(simulation, scenario, root);
  // The timeline starts with the flight: what the load itself assembles is not an event.
  EventRecorder recorder;
  simulation.onEvent = [&](const HostEvent& event) { recorder.record(simulation, event); };
  for (const auto& warning : document.warnings) err << scenario.string() << ": " << warning << "\n";
  if (options.visual)
    for (const auto& vessel : simulation.vessels()) simulation.createVisual(*vessel);
  refreshFlightReadouts(simulation);
  FlightWatch watch(options, simulation);

  const StopRule stop = parseUntil(options.until, simulation.time_s);
  refuseKeysBeforeStart(keys, simulation.time_s);
  Vessel* focus = simulation.vessels().empty() ? nullptr : simulation.vessels().front().get();
  while (simulation.time_s + clockSlack_s < stop.end_s) {
    if (stop.untilLanded && allLanded(simulation)) break;
    if (focus != nullptr) feedKeys(simulation, *focus, keys, options.dt_s, recorder);
    stepWorld(simulation, options.dt_s);
    outputs.drainCalls(simulation);
    watch.afterStep(simulation);
  }
  if (stop.untilLanded && !allLanded(simulation))
    err << scenario.string() << ": not every vessel landed within " << maxFlight_s << " s\n";

  outputs.commit(simulation, document, recorder);
  watch.finish(simulation, recorder, scenario, root);
  out << recorder.timeline() << flightSummary(simulation, recorder);
  return 0;
}

}  // namespace

flight::Wind parseWind(std::string_view text) {
  const std::size_t comma = text.find(',');
  const auto east = strictDouble(text.substr(0, comma));
  const auto north =
      comma == std::string_view::npos ? std::nullopt : strictDouble(text.substr(comma + 1));
  if (!east || !north)
    throw HostError("bad --wind '" + std::string(text) + "': want E,N in m/s, such as 5,-2.5");
  return {*east, *north};
}

int runFly(const FlyOptions& options, std::ostream& out, std::ostream& err) {
  try {
    return fly(options, out, err);
  } catch (const HostError& error) {
    err << (error.file().empty() ? "nerova-sim fly: " : "") << error.where() << "\n";
    return 2;
  } catch (const std::exception& error) {
    err << "nerova-sim: internal failure: " << error.what() << "\n";
    return 1;
  } catch (...) {
    err << "nerova-sim: internal failure\n";
    return 1;
  }
}

}  // namespace sim::cli
