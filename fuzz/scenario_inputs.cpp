/*
 * Drives scenario text through load, a short flight and save, in a simulation that is kept between
 * inputs. The block feeders create one vessel and hand it the text directly, while
 * feedScenarioText goes through the host's whole-file loader and then loads its own saved text
 * again. Because the simulation is shared, an Emptied guard stands around each use of it, so that
 * vessels and clock do not carry over into the next input.
 */
#include "fuzz/scenario_inputs.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sim/runtime/host_error.h"
#include "sim/runtime/scenario_block.h"
#include "sim/runtime/simulation.h"
#include "sim/runtime/vessel_status.h"
#include "sim/runtime/world_step.h"
#include "sim/scenario/scenario_file.h"

namespace fuzz {
namespace {

namespace fs = std::filesystem;

constexpr double frame_s = 0.01;
constexpr int framesFlown = 3;  // enough for a step after the load and one after an event
constexpr double startMjd = 51544.5;

struct VesselClass {
  const char* moduleName;
  const char* className;
};
constexpr VesselClass capsuleClass{"nerova_capsule", "NerovaCapsule"};
constexpr VesselClass shellClasses[] = {{"nerova_shute_door", "NerovaShuteDoor"},
                                        {"nerova_reentry_shield", "NerovaReentryShield"}};

// One simulation per add-on tree for the whole process, so that the plug-ins are loaded once.
sim::Simulation& worldFor(const fs::path& addonRoot) {
  static std::map<fs::path, std::unique_ptr<sim::Simulation>> worlds;
  // The lookup inserts a null pointer for a new path, and the reference lets the code below fill
  // that same slot. If construction throws, the slot stays null and the next call tries again.
  std::unique_ptr<sim::Simulation>& world = worlds[addonRoot];
  if (!world) {
    world = std::make_unique<sim::Simulation>(addonRoot / "Modules");
    world->calls().enabled = false;
  }
  return *world;
}

// Destroys every vessel of the world and resets its clock when it goes out of scope.
class Emptied {
 public:
  explicit Emptied(sim::Simulation& world) : world_(world) {}
  // Runs on early returns and exceptions too, so vessels left by a half-finished load are also
  // destroyed. Taking the last vessel each time avoids holding an iterator across the removal.
  ~Emptied() {
    while (!world_.vessels().empty()) world_.destroyVessel(*world_.vessels().back());
    world_.time_s = 0;
    world_.mjd = startMjd;
  }
  Emptied(const Emptied&) = delete;
  Emptied& operator=(const Emptied&) = delete;

 private:
  sim::Simulation& world_;
};

std::vector<std::string> linesOf(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t begin = 0;
  // The <= lets a final newline yield a last empty line: "a\n" gives "a" and "", and empty text
  // gives one empty line.
  while (begin <= text.size()) {
    const std::size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(begin));
      break;
    }
    lines.emplace_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  return lines;
}

bool allFinite(const sim::Simulation& world) {
  for (const auto& vessel : world.vessels())
    if (!sim::hasFiniteState(*vessel)) return false;
  return true;
}

void flyWithVisuals(sim::Simulation& world) {
  for (const auto& vessel : world.vessels()) world.createVisual(*vessel);
  for (int i = 0; i < framesFlown; ++i) sim::stepWorld(world, frame_s);
}

// Follows the host's order for a vessel from a scenario: the module reads its block, the collected
// status is applied to the vessel, and only then does clbkPostCreation run, when the flight state
// is in place. The status must outlive the load callback because it is filled there and used after
// it.
void loadBlock(sim::Simulation& world, sim::Vessel& vessel, std::string_view block) {
  sim::ScenarioBlockReader reader(linesOf(block), 1);
  sim::VesselStatus status(&reader);
  world.dispatch(&vessel, [&] { vessel.callbacks()->clbkLoadStateEx(&reader, &status); });
  std::vector<std::string> warnings;
  sim::applyVesselStatus(vessel, status, warnings);
  world.dispatch(&vessel, [&] { vessel.callbacks()->clbkPostCreation(); });
}

// Nothing is caught here, so a HostError raised by the load, flight or save leaves through the
// caller, unlike in feedScenarioText.
void feedBlock(std::string_view block, const fs::path& addonRoot, const VesselClass& kind) {
  sim::Simulation& world = worldFor(addonRoot);
  const Emptied emptied(world);
  sim::Vessel& vessel = world.createVessel("Fuzzed", kind.className, world.module(kind.moduleName));
  loadBlock(world, vessel, block);
  flyWithVisuals(world);
  const std::string saved = sim::scenarioText(world, sim::ScenarioDocument{});
  if (saved.empty()) std::abort();  // keeps the save from being optimised away
}

[[noreturn]] void refusedOwnFile(const sim::HostError& error, const std::string& saved) {
  std::fprintf(stderr, "the host refused a file it wrote: %s\n--- file ---\n%s\n",
               error.where().c_str(), saved.c_str());
  std::abort();
}

}  // namespace

void feedCapsuleBlock(std::string_view block, const fs::path& addonRoot) {
  feedBlock(block, addonRoot, capsuleClass);
}

void feedShellBlock(std::string_view block, const fs::path& addonRoot) {
  // Each pass empties the world before the next, so the two classes never meet in one simulation.
  for (const VesselClass& kind : shellClasses) feedBlock(block, addonRoot, kind);
}

void feedScenarioText(std::string_view text, const fs::path& addonRoot) {
  sim::Simulation& world = worldFor(addonRoot);
  std::string saved;
  {
    // This scope ends before the second load, so the saved text meets an empty world rather than
    // the vessels it was written from.
    const Emptied emptied(world);
    try {
      const sim::ScenarioDocument document =
          sim::loadScenarioText(world, text, "fuzzed.scn", addonRoot);
      flyWithVisuals(world);
      // A flight with a non-finite state ends the run here, before anything is saved, so the
      // reload check applies only to finite states.
      if (!allFinite(world)) return;  // the command line stops such a flight and saves nothing
      saved = sim::scenarioText(world, document);
    } catch (const sim::HostError&) {
      return;  // refused with a message: what a bad file should get
    }
  }
  const Emptied emptied(world);
  // The text now comes from the host's own writer, so a refusal is a failure and aborts with the
  // file printed.
  try {
    sim::loadScenarioText(world, saved, "saved.scn", addonRoot);
  } catch (const sim::HostError& error) {
    refusedOwnFile(error, saved);
  }
}

}  // namespace fuzz
