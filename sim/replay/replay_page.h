// `fly --replay FILE.html`: one self-contained page that plays the flight back in 3D. The
// page's markup, style and script, the 3D library and the flight's data are all in the file,
// so it opens offline.
//
// The flight's data is one JSON object in the page:
//   title, start, end (s);
//   meshes: [{name, groups: [{color: [r, g, b], pos: [x, y, z, ...], nrm: [...], idx: [...]}]}]
//     in the page's frame (ground_frame.h), metres: one per shape that a mesh took;
//   vessels: [{name, class, size, track, slots, engines}] where
//     track holds columns t (ms), x, y, z (cm), qx, qy, qz, qw (1e-4), vv (cm/s), mach (1e-3),
//     each as integers, the first value absolute and every later one the difference to the
//     one before (the samples of a 20-minute flight stay small that way);
//     slots: [{slot, offset, from, to (null: to the end), shapes: [[t, index into meshes], ...]}],
//     the mesh's vertices placed at the offset;
//     engines: [{pos, dir, levels: [[t, level], ...]}];
//   events: [{t, vessel, event, detail}].
#pragma once

#include <array>
#include <string>
#include <vector>

#include "sim/outputs/event_recorder.h"
#include "sim/replay/replay_recorder.h"
#include "sim/runtime/mesh_file.h"

namespace sim::cli {

struct PageMeshGroup {
  std::array<float, 3> colour{0.8F, 0.8F, 0.8F};
  std::vector<float> positions;  // page frame, x y z per vertex
  std::vector<float> normals;    // as many as positions, or none
  std::vector<unsigned> triangles;
};

struct PageMesh {
  std::string name;
  std::vector<PageMeshGroup> groups;  // none: nothing to draw
};

// A mesh in the page's frame: z mirrored, each group in its material's diffuse colour. The
// triangles keep their order: the side the file draws (clockwise in the left-handed frame)
// is the mirrored picture's counter-clockwise front.
PageMesh pageMeshOf(const std::string& name, const MeshData& mesh);

// The flight's data object.
std::string replayData(const ReplayRecorder& replay, const EventRecorder& events,
                       const std::string& title);

// The whole page.
std::string replayPage(const ReplayRecorder& replay, const EventRecorder& events,
                       const std::string& title);

}  // namespace sim::cli
