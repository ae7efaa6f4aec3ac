// fly --replay's recording and page data, from the first 12 s of the default descent with a
// visual for every vessel: when states are sampled, where the brake canopy's slot opens and
// which shapes of it are kept, the page frame's handedness and the page's escaping.
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <string>

#include "sim/outputs/event_recorder.h"
#include "sim/replay/ground_frame.h"
#include "sim/replay/replay_page.h"
#include "sim/replay/replay_recorder.h"
#include "sim/runtime/host_error.h"
#include "sim/runtime/simulation.h"
#include "sim/runtime/world_step.h"
#include "sim/scenario/scenario_file.h"
#include "tests/support/addon_paths.h"

namespace {

using sim::cli::EventRecorder;
using sim::cli::ReplayRecorder;

constexpr double step_s = 0.01;
constexpr double flown_s = 12;  // past the door's release and the brake chute's opening
constexpr double clockSlack_s = 1e-9;

// Flies the descent as `fly --replay` does and keeps what it recorded.
class ReplayFlight : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    simulation_ = new sim::Simulation(test::modulesDir());
    sim::loadScenario(*simulation_, test::addonDir() / "Scenarios/Nerova/Descent.scn",
                      test::addonDir());
    events_ = new EventRecorder;
    simulation_->onEvent = [](const sim::HostEvent& e) { events_->record(*simulation_, e); };
    for (const auto& vessel : simulation_->vessels()) simulation_->createVisual(*vessel);
    sim::refreshFlightReadouts(*simulation_);
    replay_ = new ReplayRecorder(*simulation_);
    while (simulation_->time_s + clockSlack_s < flown_s) {
      sim::stepWorld(*simulation_, step_s);
      replay_->afterStep(*simulation_, events_->events().size());
    }
    replay_->finish(*simulation_);
  }
  static void TearDownTestSuite() {
    delete replay_;
    delete events_;
    delete simulation_;
  }

  static std::set<double> eventTimes() {
    std::set<double> times;
    for (const auto& event : events_->events()) times.insert(event.t_s);
    return times;
  }

  static sim::Simulation* simulation_;
  static EventRecorder* events_;
  static ReplayRecorder* replay_;
};

sim::Simulation* ReplayFlight::simulation_ = nullptr;
EventRecorder* ReplayFlight::events_ = nullptr;
ReplayRecorder* ReplayFlight::replay_ = nullptr;

TEST_F(ReplayFlight, SamplesAtMostEverySpacingPlusEveryEventStep) {
  const std::set<double> events = eventTimes();
  ASSERT_FALSE(events.empty());
  ASSERT_EQ(replay_->vessels().size(), 3U);
  for (const auto& vessel : replay_->vessels()) {
    SCOPED_TRACE(vessel.name);
    const auto& samples = vessel.samples;
    ASSERT_GT(samples.size(), 2U);
    EXPECT_EQ(samples.front().t_s, replay_->start_s());
    EXPECT_NEAR(samples.back().t_s, flown_s, clockSlack_s);
    std::set<double> sampled;
    for (std::size_t i = 1; i < samples.size(); ++i) {
      sampled.insert(samples[i].t_s);
      const double gap_s = samples[i].t_s - samples[i - 1].t_s;
      EXPECT_GT(gap_s, 0);
      const bool atEvent = events.count(samples[i].t_s) > 0 || i + 1 == samples.size();
      if (!atEvent) {
        EXPECT_GE(gap_s + clockSlack_s, sim::cli::replaySpacing_s) << samples[i].t_s;
      }
    }
    for (const double t_s : events) EXPECT_EQ(sampled.count(t_s), 1U) << "no sample at " << t_s;
    // Not more than the spacing allows, events aside.
    EXPECT_LE(samples.size(), flown_s / sim::cli::replaySpacing_s + events.size() + 2);
  }
}

// The middle of a group's vertices, page frame.
Eigen::Vector3d centreOf(const sim::MeshGroup& group) {
  Eigen::Vector3d sum = Eigen::Vector3d::Zero();
  for (const auto& vertex : group.vertices)
    sum += Eigen::Vector3d(vertex.pos.x, vertex.pos.y, -vertex.pos.z);
  return sum / static_cast<double>(group.vertices.size());
}

TEST_F(ReplayFlight, BrakeCanopyAppearsAtItsEventTurnedAsTheHostTurnedIt) {
  const auto& capsule = replay_->vessels().front();
  const sim::cli::ReplaySlot* brake = nullptr;
  for (const auto& slot : capsule.slots)
    if (slot.mesh == "Nerova\\BrakeShute") brake = &slot;
  ASSERT_NE(brake, nullptr);
  double added_s = -1;
  for (const auto& event : events_->events())
    if (event.event == "mesh_added") added_s = event.t_s;
  EXPECT_EQ(brake->from_s, added_s);
  EXPECT_FALSE(brake->to_s.has_value());
  // The file's shape, then the visual's copy after the capsule's one turn in the next step;
  // the turns by 0 that follow leave no shape of their own.
  ASSERT_EQ(brake->shapes.size(), 2U);
  EXPECT_NEAR(brake->shapes[1].first - added_s, step_s, clockSlack_s);
  const auto& turned = replay_->shapes()[brake->shapes[1].second];
  EXPECT_EQ(turned.mesh->name, "Nerova\\BrakeShute");
  const sim::Vessel& vessel = *simulation_->vessels().front();
  const std::size_t slot = static_cast<std::size_t>(brake->slot);
  EXPECT_EQ(turned.geometry.groups[0].vertices[0].pos.x,
            vessel.visual->meshes[slot].geometry.groups[0].vertices[0].pos.x);
  // On the page the canopy's centre lies along the chute axis from the centre of gravity
  // through the riser point (the slot's offset), mirrored as the page is.
  const Eigen::Vector3d axis = brake->offset_page.normalized();
  const Eigen::Vector3d canopy = centreOf(turned.geometry.groups[0]).normalized();
  EXPECT_LT(std::acos(std::min(1.0, axis.dot(canopy))), 0.5 * std::numbers::pi / 180);
}

TEST_F(ReplayFlight, PageTrackColumnsAddUpToTheSamples) {
  const std::string data = sim::cli::replayData(*replay_, *events_, "descent");
  const auto& capsule = replay_->vessels().front();
  const auto column = data.find("\"y\":[", data.find("\"track\""));
  ASSERT_NE(column, std::string::npos);
  std::size_t at = column + 5;
  long long sum = 0;
  for (const auto& sample : capsule.samples) {
    std::size_t used = 0;
    sum += std::stoll(data.substr(at, 24), &used);
    EXPECT_NEAR(static_cast<double>(sum) / 100, sample.pos_page.y(), 0.005 + 1e-9);
    at += used + 1;  // the comma or the closing bracket
  }
  EXPECT_EQ(data[at - 1], ']');
}

// A point of a vessel lands on the page where the vessel's page pose puts it: position and
// attitude are mirrored alike, far from the planet's axes too. The page's height is the
// altitude, which bends with the planet: over a few metres, by well under a millimetre.
TEST(GroundFrame, VesselPointsAgreeWithTheVesselsPagePose) {
  constexpr double curvatureSlack_m = 1e-3;
  const Eigen::Vector3d origin_planet(1.2e6, 6.1e6, -1.5e6);
  const sim::cli::GroundFrame ground(origin_planet);
  const Eigen::Vector3d pos_planet = origin_planet + Eigen::Vector3d(120, -80, 60);
  const Eigen::Quaterniond att(Eigen::AngleAxisd(0.7, Eigen::Vector3d(1, 2, -0.5).normalized()));
  for (const VECTOR3 point_vessel : {VECTOR3{1, 0, 0}, VECTOR3{0, 2, 0}, VECTOR3{0.5, -1, 3}}) {
    const Eigen::Vector3d planet =
        pos_planet + att * Eigen::Vector3d(point_vessel.x, point_vessel.y, point_vessel.z);
    const Eigen::Vector3d direct = ground.pagePosition(planet);
    const Eigen::Vector3d posed = ground.pagePosition(pos_planet) +
                                  ground.pageAttitude(att) * sim::cli::pageVector(point_vessel);
    EXPECT_LT((direct - posed).norm(), curvatureSlack_m)
        << direct.transpose() << " / " << posed.transpose();
  }
  EXPECT_NEAR(ground.pagePosition(origin_planet).y(), origin_planet.norm() - 6.37101e6, 1e-6);
}

// The track's integers hold a vessel out to tens of billions of kilometres; one beyond is
// refused by name rather than written as a number the page cannot carry.
TEST_F(ReplayFlight, AVesselBeyondTheTracksReachIsRefused) {
  sim::Vessel& far = *simulation_->vessels().back();
  const Eigen::Vector3d kept_planet = far.body.pos_planet;
  for (const double distance_m : {1e13, 1e14}) {
    far.body.pos_planet = kept_planet.normalized() * distance_m;
    const ReplayRecorder recorder(*simulation_);
    far.body.pos_planet = kept_planet;
    try {
      sim::cli::replayData(recorder, *events_, "far");
      EXPECT_LT(distance_m, 4.5e13) << "written although beyond the tracks' reach";
    } catch (const sim::HostError& error) {
      EXPECT_GT(distance_m, 4.5e13) << error.what();
      EXPECT_NE(std::string(error.what()).find("vessel '" + far.name + "': y = "),
                std::string::npos)
          << error.what();
    }
  }
}

TEST_F(ReplayFlight, TextCannotBreakOutOfThePage) {
  const std::string title = "</script><b>&";
  const std::string page = sim::cli::replayPage(*replay_, *events_, title);
  EXPECT_EQ(page.find(title), std::string::npos);
  EXPECT_NE(page.find("<title>&lt;/script&gt;&lt;b&gt;&amp;</title>"), std::string::npos);
  EXPECT_NE(page.find("\"title\":\"\\u003c/script>\\u003cb>&\""), std::string::npos);
}

}  // namespace
