// The meshes a replay page draws: each mesh that a vessel of the flight showed, as the page
// takes it (page frame, one colour per group).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "sim/cli/replay_page.h"
#include "sim/cli/replay_recorder.h"
#include "sim/runtime/mesh_file.h"

namespace sim::cli {

// A mesh in the page's frame: z mirrored, each group in its material's diffuse colour. The
// triangles keep their order: the side the file draws (clockwise in the left-handed frame)
// is the mirrored picture's counter-clockwise front.
PageMesh pageMeshOf(const std::string& name, const MeshData& mesh);

// Every mesh named in the replay's slots, read from `root`/Meshes. A mesh whose file is
// missing or unreadable comes with no groups, and the page draws a stand-in for its vessel.
std::vector<PageMesh> replayMeshes(const ReplayRecorder& replay, const std::filesystem::path& root);

}  // namespace sim::cli
