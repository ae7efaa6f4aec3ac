// `fly --replay`: what the replay page draws, recorded during the flight. Every vessel's
// position, attitude, vertical speed and Mach number at most every `replaySpacing_s` of
// flight and after every step with an event; its mesh slots with the moments each mesh
// appears and goes, and the shape of its own visual's copy of each mesh whenever the host has
// turned it (known by the copy's revision, so that a mesh nobody turns costs nothing per
// step, however many vertices it has); its engines' levels as they change.
// Positions and attitudes are kept in the page's frame (ground_frame.h).
#pragma once

#include <Eigen/Core>
#include <Eigen/Geometry>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/replay/ground_frame.h"
#include "sim/runtime/mesh_file.h"
#include "sim/runtime/simulation.h"

namespace sim::cli {

inline constexpr double replaySpacing_s = 0.05;

struct ReplaySample {
  double t_s = 0;
  Eigen::Vector3d pos_page = Eigen::Vector3d::Zero();
  Eigen::Quaterniond att_page = Eigen::Quaterniond::Identity();
  double vVert_m_s = 0;
  double mach = 0;
};

// One geometry of one mesh as the page draws it: the file's, or a visual's copy as the host
// had turned it. Shapes are shared: every slot that shows a mesh in its file's pose uses one.
struct ReplayShape {
  const Mesh* mesh = nullptr;
  MeshData geometry;  // mesh frame
};

// One mesh in one slot from `from_s` until `to_s` (open while it is still there), and the
// shapes it took: (from when, index into ReplayRecorder::shapes()).
struct ReplaySlot {
  int slot = 0;
  std::string mesh;
  Eigen::Vector3d offset_page = Eigen::Vector3d::Zero();
  double from_s = 0;
  std::optional<double> to_s;
  std::vector<std::pair<double, std::size_t>> shapes;
  std::uint64_t revisionSeen = 0;  // of the visual's copy, when its vertices were last looked at
};

struct ReplayEngine {
  Eigen::Vector3d pos_page = Eigen::Vector3d::Zero();
  Eigen::Vector3d dir_page = Eigen::Vector3d::UnitY();  // thrust direction
  std::vector<std::pair<double, double>> levels;        // (t_s, level) at each change
};

struct ReplayVessel {
  int id = 0;
  std::string name;
  std::string className;
  double size_m = 1;
  std::vector<ReplaySample> samples;
  std::vector<ReplaySlot> slots;  // in the order the meshes appeared
  std::vector<ReplayEngine> engines;
  bool landedSampled = false;
  std::vector<int> openSlot;  // per slot index: its entry in `slots`, or -1
};

class ReplayRecorder {
 public:
  // The ground's origin lies below the first vessel's starting point. Takes the first state.
  explicit ReplayRecorder(const Simulation& simulation);

  // After each step; `eventsSoFar` counts the flight's events, so that a step with an event
  // is sampled whatever the spacing.
  void afterStep(const Simulation& simulation, std::size_t eventsSoFar);
  // The last state of every vessel still moving.
  void finish(const Simulation& simulation);

  const std::vector<ReplayVessel>& vessels() const { return vessels_; }
  const std::vector<ReplayShape>& shapes() const { return shapes_; }
  double start_s() const { return start_s_; }
  double end_s() const { return end_s_; }

 private:
  void observe(const Simulation& simulation, bool sampleAll);
  ReplayVessel& vesselFor(const Vessel& vessel, double t_s);
  void sample(ReplayVessel& record, const Vessel& vessel, double t_s);
  void trackSlots(ReplayVessel& record, const Vessel& vessel, double t_s);
  std::size_t fileShape(const Mesh& mesh);
  void trackShape(ReplaySlot& entry, const Vessel& vessel, std::size_t index, double t_s);
  void trackEngines(ReplayVessel& record, const Vessel& vessel, double t_s);

  GroundFrame ground_;
  std::vector<ReplayVessel> vessels_;
  std::vector<ReplayShape> shapes_;
  std::map<const Mesh*, std::size_t> fileShapes_;
  std::map<int, std::size_t> byId_;
  double start_s_ = 0;
  double end_s_ = 0;
  double lastSample_s_ = 0;
  std::size_t eventsSeen_ = 0;
};

}  // namespace sim::cli
