// Destroying one vessel of a parent and child pair: the other is left whole. A destroyed
// parent sets its rider free to fly on its own; a destroyed rider frees its parent's point for
// another child. Built from a scenario through the plug-ins, so the links are the loader's.
#include <gtest/gtest.h>

#include <string>

#include "sim/runtime/attachments.h"
#include "sim/runtime/simulation.h"
#include "sim/runtime/world_step.h"
#include "sim/scenario/scenario_file.h"
#include "tests/support/addon_paths.h"

namespace {

constexpr double step_s = 0.01;

const std::string capsuleWithDoor = R"(BEGIN_SHIPS
Capsule:NerovaCapsule
  RPOS 0 6383010 0
  RVEL 0 -220 0
  PRPLEVEL 0:1
END
Door:NerovaShuteDoor
  ATTACHED 0:1,Capsule
END
END_SHIPS
)";

class VesselLifetime : public ::testing::Test {
 protected:
  VesselLifetime() {
    simulation.calls().enabled = false;
    sim::loadScenarioText(simulation, capsuleWithDoor, "pair.scn", test::addonDir());
    sim::refreshFlightReadouts(simulation);
  }
  sim::Vessel& vessel(const char* name) { return *simulation.findVessel(name); }

  sim::Simulation simulation{test::modulesDir()};
};

TEST_F(VesselLifetime, ADestroyedParentSetsItsRiderFree) {
  sim::Vessel& door = vessel("Door");
  ASSERT_NE(door.parentLink(), nullptr);
  simulation.destroyVessel(vessel("Capsule"));
  EXPECT_EQ(door.parentLink(), nullptr);
  const double altitudeBefore_m = door.altitude_m;
  sim::stepWorld(simulation, step_s);
  EXPECT_LT(door.altitude_m, altitudeBefore_m) << "the door falls on its own";
}

TEST_F(VesselLifetime, ADestroyedRiderFreesItsParentsPoint) {
  sim::Vessel& capsule = vessel("Capsule");
  sim::Attachment* doorPoint = capsule.attachmentById("ShuteDoor", false);
  ASSERT_NE(doorPoint, nullptr);
  simulation.destroyVessel(vessel("Door"));
  EXPECT_EQ(doorPoint->child, nullptr);
  EXPECT_EQ(capsule.parentLink(), nullptr);
  sim::stepWorld(simulation, step_s);  // the capsule's sequencer finds no door to release
  EXPECT_EQ(simulation.vessels().size(), 1u);
}

}  // namespace
