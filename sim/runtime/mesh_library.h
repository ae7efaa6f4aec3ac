// The process's mesh templates as oapiLoadMeshGlobal hands them out: one per distinct name
// (compared without regard to letter case) and mesh folder, read once from
// <meshes>/<name>.msh, with '\' or '/' between folders.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "sim/runtime/host_objects.h"

namespace sim {

// Where a mesh name's file is, or why it is not looked for.
struct MeshLocation {
  std::filesystem::path file;  // empty when refused
  std::string refusal;         // why the name is not opened
};

// The file for `name` under `meshesDir`. A name that would leave the folder (a ".." part, an
// absolute path, a drive letter) or is empty is refused. Each part is matched without regard
// to letter case when the exact spelling is not there.
MeshLocation locateMesh(const std::filesystem::path& meshesDir, std::string_view name);

// The template for `name`, loaded on first use; null when the name is refused, the file is
// missing, malformed or holds no group. `warn` receives one message each time a name is
// first found wanting: "mesh not found: <path>", or "<path>:<line>: <fault>" for a malformed
// file.
Mesh* loadMeshTemplate(const std::filesystem::path& meshesDir, std::string_view name,
                       const std::function<void(const std::string&)>& warn);

}  // namespace sim
