// oapiLoadMeshGlobal against mesh folders made for the test: names found whatever their
// letter case and separator, each read once; missing, empty, malformed and escaping names
// give a null handle and one warning each.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/oapi.h"
#include "sim/runtime/host_objects.h"
#include "sim/runtime/simulation.h"
#include "tests/support/scratch_files.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr char oneTriangle[] = "MSHX1\nGROUPS 1\nGEOM 3 1\n0 0 0\n1 0 0\n0 1 0\n0 1 2\n";

// An add-on tree of its own per test, so that the process-wide templates start afresh.
class MeshLoading : public ::testing::Test {
 protected:
  MeshLoading() { std::filesystem::create_directories(tree.path() / "Modules"); }
  void writeMesh(const std::string& relative, const std::string& text) {
    const std::filesystem::path file = tree.path() / "Meshes" / relative;
    std::filesystem::create_directories(file.parent_path());
    test::writeFile(file, text);
  }
  MESHHANDLE load(const char* name) {
    return simulation.dispatch(nullptr, [&] { return oapiLoadMeshGlobal(name); });
  }

  test::ScratchDir tree;
  sim::Simulation simulation{tree.path() / "Modules"};
};

TEST_F(MeshLoading, NameFindsItsFileWhateverTheCaseAndSeparatorAndIsReadOnce) {
  writeMesh("Nerova/Box.msh", oneTriangle);
  const MESHHANDLE first = load("Nerova\\Box");
  ASSERT_NE(first, nullptr);
  const sim::Mesh& mesh = *sim::fromHandle<sim::Mesh>(first);
  EXPECT_EQ(mesh.data.groups.size(), 1u);
  EXPECT_EQ(mesh.file, (tree.path() / "Meshes/Nerova/Box.msh").string());

  writeMesh("Nerova/Box.msh", "broken");  // read once: a later change is not seen
  EXPECT_EQ(load("NEROVA/box"), first);
  EXPECT_EQ(load("nerova\\BOX"), first);
  EXPECT_TRUE(simulation.takeWarnings().empty());
}

struct Wanting {
  const char* name;
  const char* fileText;  // written as Meshes/<name>.msh when not null
  const char* warning;
};

TEST_F(MeshLoading, WantingNamesGiveANullHandleAndOneWarningEach) {
  const std::string meshes = (tree.path() / "Meshes").string();
  const Wanting cases[] = {
      {"Missing", nullptr, "mesh not found: "},
      {"Empty", "MSHX1\nGROUPS 0\n", "holds no group"},
      {"Broken", "MSHX1\nGROUPS 1\nGEOM 1 0\n0 x 0\n", "Broken.msh:4: 'x' is not a finite number"},
      {"..\\Outside", nullptr, "'..' leaves the Meshes folder"},
      {"Nerova/../../Outside", nullptr, "'..' leaves the Meshes folder"},
      {"/etc/hostname", nullptr, "absolute path"},
      {"\\Windows\\x", nullptr, "absolute path"},
      {"C:\\x", nullptr, "absolute path"},
      {"", nullptr, "empty"},
  };
  for (const Wanting& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.fileText != nullptr) writeMesh(std::string(c.name) + ".msh", c.fileText);
    EXPECT_EQ(load(c.name), nullptr);
    EXPECT_EQ(load(c.name), nullptr);
    const std::vector<std::string> warnings = simulation.takeWarnings();
    ASSERT_EQ(warnings.size(), 1u) << "once per name";
    EXPECT_THAT(warnings[0], HasSubstr(c.warning));
  }
  EXPECT_EQ(load("Missing"), nullptr);
  EXPECT_TRUE(simulation.takeWarnings().empty());
}

TEST_F(MeshLoading, MissingFileWarningNamesThePathLookedAt) {
  load("Nerova\\Gone");
  EXPECT_THAT(simulation.takeWarnings(),
              ElementsAre("mesh not found: " + (tree.path() / "Meshes/Nerova/Gone.msh").string()));
}

}  // namespace
