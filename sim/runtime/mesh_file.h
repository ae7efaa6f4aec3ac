// Mesh files (.msh, text): what one holds, how it is read and how it is written.
//
// Layout of a file:
//   MSHX1
//   GROUPS n            then n group blocks
//   MATERIALS m         then m material names, then m material blocks
//   TEXTURES t          then t texture file names
// A group block: optional LABEL word, MATERIAL i (1-based, 0 = plain white, inherited from the
// previous group when absent), TEXTURE j, TEXWRAP U|V|UV, NONORMAL, FLAG hex; then GEOM nv nt,
// nv vertex lines "x y z [nx ny nz] [u v]" and nt triangle lines "i j k" (0-based into the
// group's vertices). A material block: MATERIAL name, then the diffuse, ambient, specular
// (with an optional fifth number, the specular power) and emissive colours as "r g b a".
// Everything from ';' on is a comment. The MATERIALS and TEXTURES sections may be left out.
//
// Coordinates are in the mesh's own frame, metres: the vessel frame's axes (left-handed, +x
// right, +y up, +z forward) with the origin where the vessel places the mesh.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "host/vector3.h"

namespace sim {

struct MeshVertex {
  VECTOR3 pos{};     // m, mesh frame
  VECTOR3 normal{};  // unit vector; zero when the file gives none
  double u = 0, v = 0;
};

struct MeshGroup {
  std::string label;  // empty when the file gives none
  int material = 0;   // 1-based into MeshData::materials; 0 is plain white
  int texture = 0;    // 1-based into MeshData::textures; 0 is none
  std::string texWrap;
  bool noNormal = false;
  std::uint32_t flags = 0;
  bool hasNormals = false;    // every vertex line gave a normal
  bool hasTexCoords = false;  // every vertex line gave u v
  std::vector<MeshVertex> vertices;
  std::vector<std::array<std::uint32_t, 3>> triangles;  // indices into vertices
};

struct MeshColour {
  double r = 1, g = 1, b = 1, a = 1;
};

struct MeshMaterial {
  std::string name;
  MeshColour diffuse, ambient, specular, emissive;
  double specularPower = 0;
};

struct MeshData {
  std::vector<MeshGroup> groups;
  std::vector<MeshMaterial> materials;
  std::vector<std::string> textures;
};

// Axis-aligned box around every vertex of a mesh, mesh frame, m. Empty: no vertex at all.
struct MeshBounds {
  VECTOR3 min{}, max{};
  bool empty = true;
};

// Parses a whole mesh file. Throws HostError naming `fileName` and the line of the fault.
MeshData parseMesh(std::string_view text, const std::string& fileName);
// Reads and parses a file. Throws HostError when it cannot be read or parsed.
MeshData readMeshFile(const std::filesystem::path& file);
// The file text of a mesh, which parseMesh reads back to the same values.
std::string formatMesh(const MeshData& mesh);

std::size_t vertexCount(const MeshData& mesh);
std::size_t triangleCount(const MeshData& mesh);
MeshBounds boundsOf(const MeshData& mesh);
MeshBounds boundsOf(const MeshGroup& group);

}  // namespace sim
