// The canopies as a visual shows them in flight, through the built plug-ins, flown as
// `nerova-sim fly --visual` flies: every vessel gets its visual once the scenario is loaded.
// The axis of a canopy is read from the host's turned copy: from the riser point (the mesh's
// origin) to the centre of its canopy group; the chute axis runs from the centre of gravity
// through the riser point (the slot's offset).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>

#include "capsule/design_points.h"
#include "meshes/addon_meshes.h"
#include "sim/runtime/simulation.h"
#include "sim/runtime/world_step.h"
#include "sim/scenario/scenario_file.h"
#include "tests/support/addon_paths.h"

namespace {

constexpr double step_s = 0.01;
constexpr double poseTolerance_deg = 0.5;
constexpr long maxSteps = 3600 / step_s;
constexpr char brakeMesh[] = "Nerova\\BrakeShute";
constexpr char mainMesh[] = "Nerova\\MainShute";

double angleBetween_deg(const VECTOR3& a, const VECTOR3& b) {
  const double c = dotp(unit(a), unit(b));
  return std::acos(std::clamp(c, -1.0, 1.0)) * 180 / std::numbers::pi;
}

VECTOR3 canopyCentre(const sim::MeshData& mesh) {
  for (const sim::MeshGroup& group : mesh.groups) {
    if (group.label != meshes::canopyLabel) continue;
    VECTOR3 sum{0, 0, 0};
    for (const sim::MeshVertex& v : group.vertices) sum = sum + v.pos;
    return sum * (1.0 / static_cast<double>(group.vertices.size()));
  }
  return {0, 0, 0};
}

class CanopyInFlight : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { capsule::initDesignPoints(); }

  void load(const std::string& scenario) {
    sim::loadScenario(*simulation, test::addonDir() / scenario, test::addonDir());
    for (const auto& vessel : simulation->vessels()) simulation->createVisual(*vessel);
    sim::refreshFlightReadouts(*simulation);
    capsule = simulation->findVessel("Nerova");
    ASSERT_NE(capsule, nullptr);
    ASSERT_TRUE(simulation->takeWarnings().empty()) << "every mesh file is there";
  }
  void step() { sim::stepWorld(*simulation, step_s); }

  // The slot showing the named mesh, or -1.
  int slotOf(const char* name) const {
    for (std::size_t i = 0; i < capsule->meshes.size(); ++i) {
      const sim::MeshSlot& slot = capsule->meshes[i];
      if (slot.used && slot.mesh != nullptr && slot.mesh->name == name) return static_cast<int>(i);
    }
    return -1;
  }
  // Steps until the named canopy's mesh is shown, then the one step more in which the capsule
  // first turns it.
  int flyUntilOut(const char* name) {
    for (long i = 0; i < maxSteps && slotOf(name) < 0; ++i) step();
    step();
    return slotOf(name);
  }
  // The canopy's axis in the capsule's own visual, vessel frame, and the chute axis.
  VECTOR3 shownAxis(int slot) const {
    return canopyCentre(capsule->visual->meshes[static_cast<std::size_t>(slot)].geometry);
  }
  VECTOR3 chuteAxis(int slot) const {
    return capsule->meshes[static_cast<std::size_t>(slot)].offset;
  }

  std::unique_ptr<sim::Simulation> simulation =
      std::make_unique<sim::Simulation>(test::modulesDir());
  sim::Vessel* capsule = nullptr;
};

TEST_F(CanopyInFlight, EachCanopyLiesAlongItsChuteAxisOnceTheCapsuleHasTurnedIt) {
  load("Scenarios/Nerova/Descent.scn");
  for (const char* name : {brakeMesh, mainMesh}) {
    SCOPED_TRACE(name);
    const int slot = flyUntilOut(name);
    ASSERT_GE(slot, 0);
    EXPECT_LE(angleBetween_deg(shownAxis(slot), chuteAxis(slot)), poseTolerance_deg);
  }
}

// A scenario saved with a chute out carries the canopy's stored tilt, but the visual made for
// the resumed flight shows the mesh it adds afresh in its file's pose: the capsule's first
// step turns it fully, as in the uninterrupted flight.
TEST_F(CanopyInFlight, ResumedUnderAChuteTheCanopyLiesAlongItsChuteAxis) {
  for (const char* scenario :
       {"Scenarios/Nerova/BrakeChute.scn", "Scenarios/Nerova/MainChute.scn"}) {
    SCOPED_TRACE(scenario);
    simulation = std::make_unique<sim::Simulation>(test::modulesDir());
    load(scenario);
    step();
    const int slot = std::max(slotOf(brakeMesh), slotOf(mainMesh));
    ASSERT_GE(slot, 0);
    EXPECT_LE(angleBetween_deg(shownAxis(slot), chuteAxis(slot)), poseTolerance_deg);
  }
}

// The host drops a vessel's visual as it leaves the view and makes a new one when it comes
// back: the new visual's canopy is turned along its axis again.
TEST_F(CanopyInFlight, AVisualMadeAnewUnderAChuteShowsTheCanopyAlongItsAxis) {
  load("Scenarios/Nerova/Descent.scn");
  for (const char* name : {brakeMesh, mainMesh}) {
    SCOPED_TRACE(name);
    const int slot = flyUntilOut(name);
    ASSERT_GE(slot, 0);
    simulation->destroyVisual(*capsule, capsule->visual);
    simulation->createVisual(*capsule);
    step();
    EXPECT_LE(angleBetween_deg(shownAxis(slot), chuteAxis(slot)), poseTolerance_deg);
  }
}

}  // namespace
