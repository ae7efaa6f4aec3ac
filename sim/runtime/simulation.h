// One simulated world: the loaded modules, the vessels they drive, the simulation clock and
// the call log. Every call into a module goes through here, with the host context set.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "sim/flight/sun_angles.h"
#include "sim/flight/wind.h"
#include "sim/runtime/call_log.h"
#include "sim/runtime/host_context.h"
#include "sim/runtime/module.h"
#include "sim/runtime/vessel_record.h"

namespace sim {

// Something the host saw happen to a vessel, for timelines and event files.
struct HostEvent {
  std::string_view kind;  // "detach", "mesh_added", "mesh_removed", "thruster_level",
                          // "touchdown", "landed", "propellant_empty", "key"
  const Vessel* vessel = nullptr;
  std::string text;               // attachment id, mesh name or key name
  const Vessel* other = nullptr;  // the child of a detach
  double value = 0;               // mesh slot, thruster level or vertical speed (m/s)
  int index = -1;                 // thruster index within its vessel
};

enum class HandleKind { Attachment, Propellant, Thruster, Stream, Airfoil, Visual, Count };

class Simulation {
 public:
  // modulesDir is where module(name) looks for plug-ins.
  explicit Simulation(std::filesystem::path modulesDir = {});
  ~Simulation();  // destroys every vessel through its module, then unloads the modules
  Simulation(const Simulation&) = delete;
  Simulation& operator=(const Simulation&) = delete;

  // The module named `name`, loaded from the modules folder on first use. A name with a path
  // in it is refused.
  Module& module(const std::string& name);
  Module& loadModuleFile(const std::filesystem::path& file, const std::string& name);
  // Uses the modules `source` has loaded, without opening them again: simulations on other
  // threads then share each module's process-wide state, which is read-only once loaded.
  // The modules stay loaded until the last simulation using them is gone.
  void shareModules(const Simulation& source);

  // Creates a vessel: ovcInit, then clbkSetClassCaps. Throws HostError when ovcInit fails.
  Vessel& createVessel(const std::string& name, const std::string& className, Module& module);
  // ovcExit, then the record is dropped. Children hanging on it are set free first.
  void destroyVessel(Vessel& vessel);

  const std::vector<std::unique_ptr<Vessel>>& vessels() const { return vessels_; }
  // The first vessel of that name still alive, or null; found through an index by name (a
  // vessel's name does not change once it is created).
  Vessel* findVessel(std::string_view name) const;

  // Calls f() with the host context set to this simulation and `vessel`.
  template <class F>
  decltype(auto) dispatch(Vessel* vessel, F&& f) {
    ContextScope scope(this, vessel);
    return f();
  }

  // Makes a visual of the vessel and announces it (clbkVisualCreated). The first visual
  // becomes the vessel's own; further ones exist beside it.
  VISHANDLE createVisual(Vessel& vessel, int refcount = 1);
  // Announces the drop (clbkVisualDestroyed), then frees the visual.
  void destroyVisual(Vessel& vessel, VISHANDLE visual, int refcount = 1);

  CallLog& calls() { return calls_; }

  // Where oapiLoadMeshGlobal reads mesh files: Meshes/ beside the modules folder, in the same
  // add-on tree. Empty when the simulation has no modules folder.
  std::filesystem::path meshesDir() const;
  // What the host tells the user while the modules work (a mesh file missing or malformed):
  // kept in order until taken.
  void warn(std::string text) { warnings_.push_back(std::move(text)); }
  std::vector<std::string> takeWarnings() { return std::exchange(warnings_, {}); }

  // Receives every HostEvent as it happens; empty by default.
  std::function<void(const HostEvent&)> onEvent;
  void emit(const HostEvent& event) {
    if (onEvent) onEvent(event);
  }
  int nextSerial(HandleKind kind) { return serials_[static_cast<int>(kind)]++; }

  double time_s = 0;     // simulation time
  double mjd = 51544.5;  // modified Julian date at time_s
  // What the frames' date steps lost to rounding, days: carried into the next step, so that the
  // date stays the start's plus the time flown (a step of 0.01 s is not a whole number of the
  // date's last units, and 10^5 steps would otherwise drift by milliseconds).
  double mjdCarry_days = 0;
  int flightModel = 1;     // level passed to ovcInit
  flight::Wind wind;       // calm unless set
  flight::SunTracker sun;  // the Sun over Earth, for the upper atmosphere
  // The length of the frame whose new state is pending (from the state update until the frame
  // closes, so during clbkPostStep); 0 outside it.
  double openFrame_s = 0;

 private:
  // Drops the vessel from the index by name, putting a namesake in its place.
  void unindex(const Vessel& vessel);

  std::filesystem::path modulesDir_;
  std::map<std::string, std::shared_ptr<Module>> modules_;
  std::vector<std::unique_ptr<Vessel>> vessels_;
  std::unordered_map<std::string, Vessel*> vesselsByName_;
  std::size_t namesakes_ = 0;  // vessels created under a name already indexed
  std::vector<std::unique_ptr<Visual>> visuals_;
  CallLog calls_;
  std::vector<std::string> warnings_;
  int serials_[static_cast<int>(HandleKind::Count)] = {};
  int nextVesselId_ = 0;
};

// True for a plain class or module name: no path separator, no "..", not empty.
bool isPlainName(std::string_view name);

}  // namespace sim
