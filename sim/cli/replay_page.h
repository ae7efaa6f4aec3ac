// `fly --replay FILE.html`: one self-contained page that plays the flight back in 3D. The
// page's markup, style and script, the 3D library and the flight's data are all in the file,
// so it opens offline.
//
// The flight's data is one JSON object in the page:
//   title, start, end (s);
//   meshes: [{name, groups: [{color: [r, g, b], pos: [x, y, z, ...], nrm: [...], idx: [...]}]}]
//     in the page's frame (ground_frame.h), metres; a name with no group has no file;
//   vessels: [{name, class, size, track, slots, engines}] where
//     track holds columns t (ms), x, y, z (cm), qx, qy, qz, qw (1e-4), vv (cm/s), mach (1e-3),
//     each as integers, the first value absolute and every later one the difference to the
//     one before (the samples of a 20-minute flight stay small that way);
//     slots: [{slot, mesh (index into meshes), offset, from, to (null: to the end),
//              poses: [{t, all: [12], groups: {index: [12]}}]}], a pose being a 3 x 4 matrix
//     by rows (rotation, then shift) applied to the mesh's vertices before its offset;
//     engines: [{pos, dir, levels: [[t, level], ...]}];
//   events: [{t, vessel, event, detail}].
#pragma once

#include <array>
#include <string>
#include <vector>

#include "sim/cli/event_recorder.h"
#include "sim/cli/replay_recorder.h"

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

// The flight's data object.
std::string replayData(const ReplayRecorder& replay, const EventRecorder& events,
                       const std::string& title, const std::vector<PageMesh>& meshes);

// The whole page.
std::string replayPage(const ReplayRecorder& replay, const EventRecorder& events,
                       const std::string& title, const std::vector<PageMesh>& meshes);

}  // namespace sim::cli
