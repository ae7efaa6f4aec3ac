/*
 * Owns the modules and vessels of one simulated world and runs module code through dispatch, so
 * that API calls made by a module find the right simulation and vessel. A vessel starts with its
 * module's ovcInit, enters the list and the name index, and is then asked for its class
 * capabilities. Destruction takes away links, visuals, the module's object, the index entry and
 * the record, in that order. Modules must outlive the vessels they made.
 */
#include "sim/runtime/simulation.h"

#include <algorithm>

#include "sim/runtime/host_error.h"
#include "sim/runtime/visual_meshes.h"

namespace sim {

bool isPlainName(std::string_view name) {
  return !name.empty() && name.find('/') == std::string_view::npos &&
         name.find('\\') == std::string_view::npos && name.find("..") == std::string_view::npos;
}

#if defined(__ELF__)
thread_local constinit HostContext threadHostContext;
#else
HostContext& currentContext() {
  thread_local HostContext context;
  return context;
}
#endif

Simulation::Simulation(std::filesystem::path modulesDir) : modulesDir_(std::move(modulesDir)) {}

Simulation::~Simulation() {
  while (!vessels_.empty()) destroyVessel(*vessels_.back());
  // Released only now, because destroyVessel has just called ovcExit in these modules.
  modules_.clear();
}

Module& Simulation::module(const std::string& name) {
  if (!isPlainName(name))
    throw HostError("module name " + quotedToken(name) + " is not a plain name");
  auto found = modules_.find(name);
  if (found != modules_.end()) return *found->second;
  const auto file = modulesDir_ / Module::fileName(name);
  if (!std::filesystem::exists(file))
    throw HostError("module " + quotedToken(name) + " not found in " + modulesDir_.string());
  return loadModuleFile(file, name);
}

Module& Simulation::loadModuleFile(const std::filesystem::path& file, const std::string& name) {
  // Runs with no current vessel. If opening throws, modules_ is unchanged; otherwise an entry
  // already under this name is replaced.
  auto loaded = dispatch(nullptr, [&] { return Module::open(file, name); });
  Module& module = *loaded;
  modules_[name] = std::move(loaded);
  return module;
}

void Simulation::shareModules(const Simulation& source) {
  // emplace keeps this simulation's own module when both have one of that name.
  for (const auto& [name, module] : source.modules_) modules_.emplace(name, module);
}

Vessel& Simulation::createVessel(const std::string& name, const std::string& className,
                                 Module& module) {
  auto vessel = std::make_unique<Vessel>();
  vessel->id = nextVesselId_++;
  vessel->name = name;
  vessel->className = className;
  vessel->module = &module;
  Vessel& record = *vessel;
  // The record is already current here, so API calls made inside ovcInit have a vessel to act on.
  // It is not in the list yet: on failure the unique_ptr frees it, and its id is not used again.
  record.iface = dispatch(&record, [&] { return module.ovcInit(record.handle(), flightModel); });
  if (record.iface == nullptr)
    throw HostError("module " + quotedToken(module.name()) + " could not create vessel " +
                    quotedToken(name));
  vessels_.push_back(std::move(vessel));
  // The first vessel of a name holds the index entry; later ones are only counted.
  if (!vesselsByName_.emplace(record.name, &record).second) ++namesakes_;
  if (VESSEL2* callbacks = record.callbacks())
    dispatch(&record, [&] { callbacks->clbkSetClassCaps(nullptr); });
  return record;
}

void Simulation::destroyVessel(Vessel& vessel) {
  // Both ends of each link are cleared, so that neither parent nor child keeps a pointer to an
  // attachment of the record freed below.
  for (auto& att : vessel.attachments) {
    if (att->toParent && att->mate != nullptr) {  // hanging on a parent
      att->mate->child = nullptr;
      att->mate = nullptr;
    }
    if (!att->toParent && att->child != nullptr) {  // carrying a child
      if (Attachment* link = att->child->parentLink()) link->mate = nullptr;
      att->child->setParentLink(nullptr);
      att->child = nullptr;
    }
  }
  vessel.setParentLink(nullptr);
  for (auto& visual : visuals_)
    if (visual && visual->owner == &vessel) visual->owner = nullptr;
  // These visuals go without a clbkVisualDestroyed call.
  std::erase_if(visuals_, [](const auto& owned) { return owned->owner == nullptr; });
  vessel.visual = nullptr;
  vessel.visuals.clear();
  dispatch(&vessel, [&] { vessel.module->ovcExit(vessel.iface); });
  vessel.iface = nullptr;
  unindex(vessel);
  // Searched from the back: vessels are mostly destroyed newest first.
  auto it = std::find_if(vessels_.rbegin(), vessels_.rend(),
                         [&](const auto& owned) { return owned.get() == &vessel; });
  // next(it).base() is the forward iterator to the element that it refers to. The erase frees the
  // record, so the caller's reference is dangling afterwards.
  if (it != vessels_.rend()) vessels_.erase(std::next(it).base());
}

// With three vessels named A, the index holds the first and namesakes_ is 2. Destroying the first
// puts the second in its place and leaves 1; destroying the third then leaves 0.
void Simulation::unindex(const Vessel& vessel) {
  auto indexed = vesselsByName_.find(vessel.name);
  if (indexed == vesselsByName_.end()) return;
  if (indexed->second != &vessel) {  // a namesake that was never indexed
    if (namesakes_ > 0) --namesakes_;
    return;
  }
  vesselsByName_.erase(indexed);
  if (namesakes_ == 0) return;
  for (const auto& other : vessels_)  // another vessel of the same name takes its place
    if (other.get() != &vessel && other->name == vessel.name) {
      vesselsByName_.emplace(other->name, other.get());
      --namesakes_;
      return;
    }
}

std::filesystem::path Simulation::meshesDir() const {
  if (modulesDir_.empty()) return {};
  return modulesDir_.parent_path() / "Meshes";
}

Vessel* Simulation::findVessel(std::string_view name) const {
  auto indexed = vesselsByName_.find(std::string(name));
  return indexed != vesselsByName_.end() ? indexed->second : nullptr;
}

VISHANDLE Simulation::createVisual(Vessel& vessel, int refcount) {
  auto visual = std::make_unique<Visual>();
  visual->owner = &vessel;
  visual->serial = nextSerial(HandleKind::Visual);
  VISHANDLE handle = visual.get();
  if (vessel.visual == nullptr) vessel.visual = visual.get();
  fillVisual(*visual, vessel);
  vessel.visuals.push_back(visual.get());
  // Stored before the callback, so the module can already use the handle inside it.
  visuals_.push_back(std::move(visual));
  if (VESSEL2* callbacks = vessel.callbacks())
    dispatch(&vessel, [&] { callbacks->clbkVisualCreated(handle, refcount); });
  return handle;
}

void Simulation::destroyVisual(Vessel& vessel, VISHANDLE handle, int refcount) {
  Visual* visual = fromHandle<Visual>(handle);
  if (visual == nullptr || visual->owner != &vessel) return;
  if (VESSEL2* callbacks = vessel.callbacks())
    dispatch(&vessel, [&] { callbacks->clbkVisualDestroyed(handle, refcount); });
  // The callback above ran while the visual still existed. Another visual of the vessel is not
  // promoted to take its place here.
  if (vessel.visual == visual) vessel.visual = nullptr;
  std::erase(vessel.visuals, visual);
  std::erase_if(visuals_, [&](const auto& owned) { return owned.get() == visual; });
}

}  // namespace sim
