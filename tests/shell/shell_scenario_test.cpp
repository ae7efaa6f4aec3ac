// Both shells in a whole scenario file, riding on their capsule: the file loads, saves and
// loads again, and each time every shell hangs on its own point of the capsule and shows the
// mesh its block names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/runtime/simulation.h"
#include "sim/scenario/scenario_file.h"
#include "tests/support/addon_paths.h"

namespace {

const std::string capsuleWithShells = R"(BEGIN_ENVIRONMENT
  System Sol
  Date MJD 51544.5
END_ENVIRONMENT

BEGIN_SHIPS
Nerova:NerovaCapsule
  STATUS Orbiting Earth
  RPOS 6381101.000 0.000 0.000
  RVEL -180.0000 0.0000 0.0000
  AROT 0.000 90.000 0.000
  PRPLEVEL 0:1.000000
  MESHNAME Nerova\Capsule
  DOORMESHNAME Nerova\CapsuleDoor
  SHUTENAME01 Nerova\MainChute
  SHUTENAME02 Nerova\BrakeChute
END
Door:NerovaShuteDoor
  STATUS Orbiting Earth
  ATTACHED 0:1,Nerova
  MESHNAME Nerova\ShuteDoor
END
Shield:NerovaReentryShield
  STATUS Orbiting Earth
  ATTACHED 0:0,Nerova
  MESHNAME Nerova\ReentryShield
END
END_SHIPS
)";

struct ShellInFile {
  std::string name;
  std::string capsulePoint;  // the capsule's child attachment that carries it
  std::string attachedLine;  // as the saved block must hold it
  std::string meshName;
};

const std::vector<ShellInFile> shellsInFile = {
    {"Door", "ShuteDoor", "  ATTACHED 0:1,Nerova\n", "Nerova\\ShuteDoor"},
    {"Shield", "ReentryShield", "  ATTACHED 0:0,Nerova\n", "Nerova\\ReentryShield"},
};

// The saved block of vessel `name`, from its header line to its END.
std::string blockOf(const std::string& text, const std::string& name) {
  const auto start = text.find("\n" + name + ":");
  if (start == std::string::npos) return {};
  const std::string endLine = "\nEND\n";
  const auto end = text.find(endLine, start + 1);
  if (end == std::string::npos) return text.substr(start + 1);
  return text.substr(start + 1, end + endLine.size() - (start + 1));
}

void expectShellsInPlace(const sim::Simulation& simulation) {
  const sim::Vessel* capsule = simulation.findVessel("Nerova");
  ASSERT_NE(capsule, nullptr);
  for (const ShellInFile& expected : shellsInFile) {
    SCOPED_TRACE(expected.name);
    const sim::Vessel* shell = simulation.findVessel(expected.name);
    ASSERT_NE(shell, nullptr);
    const sim::Attachment* point = capsule->attachmentById(expected.capsulePoint, false);
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->child, shell);
    ASSERT_NE(shell->parentLink(), nullptr);
    EXPECT_EQ(shell->parentLink()->id, "Capsule");
    ASSERT_EQ(shell->meshes.size(), 1u);
    EXPECT_EQ(shell->meshes[0].mesh->name, expected.meshName);
  }
}

TEST(ShellsInAScenario, LoadSaveAndLoadAgainKeepEachShellOnItsPointWithItsMesh) {
  std::string saved;
  {
    sim::Simulation simulation(test::modulesDir());
    const sim::ScenarioDocument document =
        sim::loadScenarioText(simulation, capsuleWithShells, "shells.scn", test::addonDir());
    EXPECT_TRUE(document.warnings.empty());
    expectShellsInPlace(simulation);
    saved = sim::scenarioText(simulation, document);
  }
  for (const ShellInFile& expected : shellsInFile) {
    const std::string block = blockOf(saved, expected.name);
    EXPECT_NE(block.find(expected.attachedLine), std::string::npos) << block;
    EXPECT_TRUE(block.ends_with("  MESHNAME " + expected.meshName + "\nEND\n")) << block;
  }

  sim::Simulation simulation(test::modulesDir());
  const sim::ScenarioDocument document =
      sim::loadScenarioText(simulation, saved, "saved.scn", test::addonDir());
  expectShellsInPlace(simulation);
  EXPECT_EQ(sim::scenarioText(simulation, document), saved);
}

}  // namespace
