/*
 * Checks that mesh text held in memory is read into groups and materials, written back, and
 * refused with a precise position when malformed. Each test starts at parseMesh, whose second
 * argument is a name that errors carry; no file is opened here. The resulting MeshData is
 * inspected directly, through the counting and bounds functions, or through formatMesh and a
 * second parse. The tests share only the constant sample text, so their order does not matter.
 */
#include "sim/runtime/mesh_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sim/runtime/host_error.h"

namespace {

using ::testing::HasSubstr;

// Two groups: the second inherits the first's material; one vertex line carries a normal and
// texture coordinates, comments and blank lines around.
constexpr char twoGroups[] = R"(MSHX1
GROUPS 2
LABEL Hull ; the body
MATERIAL 2
FLAG 1a
GEOM 3 1
0 0 0 0 0 -1 0 1
1 0 0 0 0 -1 1 1
0 1 0 0 0 -1 0 0

0 1 2
GEOM 3 1
0 0 1
1 0 1
0 -2 1.5
0 2 1
MATERIALS 2
white
red
MATERIAL white
1 1 1 1
0.5 0.5 0.5 1
0 0 0 1 10
0 0 0 1
MATERIAL red
1 0 0 1
1 0 0 1
0 0 0 1
0 0 0 1
TEXTURES 0
)";

TEST(MeshFile, ReadsGroupsMaterialsAndInheritance) {
  const sim::MeshData mesh = sim::parseMesh(twoGroups, "two.msh");
  ASSERT_EQ(mesh.groups.size(), 2u);
  EXPECT_EQ(mesh.groups[0].label, "Hull");
  EXPECT_EQ(mesh.groups[0].material, 2);
  // FLAG is read as hexadecimal without a prefix: "1a" becomes 0x1a, which is 26.
  EXPECT_EQ(mesh.groups[0].flags, 0x1au);
  EXPECT_TRUE(mesh.groups[0].hasNormals);
  EXPECT_TRUE(mesh.groups[0].hasTexCoords);
  // The vertex line "1 0 0 0 0 -1 1 1" holds position, normal, then u and v, so u is its seventh
  // number.
  EXPECT_EQ(mesh.groups[0].vertices[1].u, 1.0);
  EXPECT_EQ(mesh.groups[1].material, 2);  // inherited
  EXPECT_FALSE(mesh.groups[1].hasNormals);
  // Indices count from 0 within the group's own vertices, and their order in the file is kept.
  EXPECT_EQ(mesh.groups[1].triangles[0], (std::array<std::uint32_t, 3>{0, 2, 1}));
  ASSERT_EQ(mesh.materials.size(), 2u);
  EXPECT_EQ(mesh.materials[0].specularPower, 10.0);
  EXPECT_EQ(mesh.materials[1].diffuse.g, 0.0);
  EXPECT_EQ(sim::vertexCount(mesh), 6u);
  EXPECT_EQ(sim::triangleCount(mesh), 2u);
  const sim::MeshBounds box = sim::boundsOf(mesh);
  // Both extremes come from the vertex "0 -2 1.5" of the second group, so the box must span all
  // groups.
  EXPECT_EQ(box.min.y, -2.0);
  EXPECT_EQ(box.max.z, 1.5);
}

TEST(MeshFile, WrittenTextReadsBackToTheSameMesh) {
  const sim::MeshData mesh = sim::parseMesh(twoGroups, "two.msh");
  const std::string text = sim::formatMesh(mesh);
  // Text is compared with text after one pass through the writer, because the sample's comments
  // and blank lines need not survive the first.
  EXPECT_EQ(sim::formatMesh(sim::parseMesh(text, "again.msh")), text);
}

TEST(MeshFile, SectionsAfterTheGroupsMayBeLeftOut) {
  // Covers carriage returns before the line feeds as well, and a group without vertices, which
  // leaves the bounds marked empty.
  const sim::MeshData mesh = sim::parseMesh("MSHX1\r\nGROUPS 1\r\nGEOM 0 0\r\n", "bare.msh");
  EXPECT_EQ(mesh.groups.size(), 1u);
  EXPECT_TRUE(sim::boundsOf(mesh).empty);
}

struct Malformed {
  const char* text;
  int line;
  const char* message;
};

TEST(MeshFile, MalformedFileNamesTheLineOfTheFault) {
  const Malformed cases[] = {
      {"", 1, "MSHX1 was expected"},
      {"MSHX2\nGROUPS 0\n", 1, "first line must be MSHX1"},
      {"MSHX1\nGROUPS -1\n", 2, "not a count"},
      {"MSHX1\nGROUPS 1\nGEOM 2 0\n0 0 0\n", 4, "file ends"},
      {"MSHX1\nGROUPS 1\nGEOM 1 0\n0 nan 0\n", 4, "not a finite number"},
      {"MSHX1\nGROUPS 1\nGEOM 1 0\n0 1e 0\n", 4, "not a finite number"},
      {"MSHX1\nGROUPS 1\nGEOM 1 0\n0 0 0 1\n", 4, "vertex line holds"},
      {"MSHX1\nGROUPS 1\nGEOM 2 0\n0 0 0\n0 0 0 0 0 1\n", 5, "other columns"},
      {"MSHX1\nGROUPS 1\nGEOM 3 1\n0 0 0\n1 0 0\n0 1 0\n0 1 3\n", 7, "from 0 to 2"},
      {"MSHX1\nGROUPS 1\nGEOM 0 1\n", 3, "triangles without vertices"},
      {"MSHX1\nGROUPS 1\nSHINY 1\nGEOM 0 0\n", 3, "unknown group key"},
      {"MSHX1\nGROUPS 1\nMATERIAL 2\nGEOM 0 0\nMATERIALS 1\nm\nMATERIAL m\n1 1 1 1\n"
       "1 1 1 1\n1 1 1 1\n1 1 1 1\n",
       3, "material 2 of a list of 1"},
      {"MSHX1\nGROUPS 0\nMATERIALS 1\nm\nMATERIAL n\n", 5, "'n' where 'm' was listed"},
      {"MSHX1\nGROUPS 0\nMATERIALS 1\nm\nMATERIAL m\n1 1 1\n", 6, "r g b a"},
      {"MSHX1\nGROUPS 0\nstray\n", 3, "unexpected line"},
  };
  for (const Malformed& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      sim::parseMesh(c.text, "bad.msh");
      // Does not end the test, so the remaining cases still run.
      ADD_FAILURE() << "accepted";
    } catch (const sim::HostError& error) {
      EXPECT_EQ(error.file(), "bad.msh");
      EXPECT_EQ(error.line(), c.line);
      EXPECT_THAT(error.what(), HasSubstr(c.message));
    }
  }
}

}  // namespace
