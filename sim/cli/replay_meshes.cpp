/*
 * Gathers the mesh names that the recorded vessels showed, reads their files and converts them
 * into the flat number arrays of a PageMesh. replayMeshes finds the names and files; pageMeshOf
 * does the conversion and touches no file. Vertices are stored as x, y, z in a row, and triangle
 * indices are copied unchanged into the group they came from.
 */
#include "sim/cli/replay_meshes.h"

#include <algorithm>
#include <set>

#include "sim/runtime/host_error.h"

namespace sim::cli {
namespace {

std::array<float, 3> colourOf(const MeshData& mesh, const MeshGroup& group) {
  // Materials count from 1: material 1 is materials[0], while 0, a negative number or one past the
  // list has no entry to read.
  if (group.material < 1 || static_cast<std::size_t>(group.material) > mesh.materials.size())
    return {1, 1, 1};  // plain white
  const MeshColour& c = mesh.materials[static_cast<std::size_t>(group.material) - 1].diffuse;
  return {static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b)};
}

void appendMirrored(std::vector<float>& out, const VECTOR3& v) {
  out.push_back(static_cast<float>(v.x));
  out.push_back(static_cast<float>(v.y));
  out.push_back(static_cast<float>(-v.z));
}

std::filesystem::path meshPath(const std::filesystem::path& root, std::string name) {
  std::replace(name.begin(), name.end(), '\\', '/');
  return root / "Meshes" / (name + ".msh");
}

}  // namespace

PageMesh pageMeshOf(const std::string& name, const MeshData& mesh) {
  PageMesh page;
  page.name = name;
  for (const MeshGroup& group : mesh.groups) {
    PageMeshGroup out;
    out.colour = colourOf(mesh, group);
    for (const MeshVertex& vertex : group.vertices) {
      appendMirrored(out.positions, vertex.pos);
      if (group.hasNormals) appendMirrored(out.normals, vertex.normal);
    }
    for (const auto& triangle : group.triangles)
      out.triangles.insert(out.triangles.end(), triangle.begin(), triangle.end());
    page.groups.push_back(std::move(out));
  }
  return page;
}

std::vector<PageMesh> replayMeshes(const ReplayRecorder& replay,
                                   const std::filesystem::path& root) {
  // The set drops repeats, so a mesh shared by several vessels is read once, and the result comes
  // sorted by name.
  std::set<std::string> names;
  for (const ReplayVessel& vessel : replay.vessels())
    for (const ReplaySlot& slot : vessel.slots) names.insert(slot.mesh);
  std::vector<PageMesh> meshes;
  for (const std::string& name : names) {
    try {
      meshes.push_back(pageMeshOf(name, readMeshFile(meshPath(root, name))));
    } catch (const HostError&) {
      meshes.push_back(PageMesh{name, {}});
    }
  }
  return meshes;
}

}  // namespace sim::cli
