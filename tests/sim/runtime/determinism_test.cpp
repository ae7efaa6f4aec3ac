// The default descent through the built plug-ins, flown to the end: the same scenario flies
// to the same state bit for bit, and a scenario saved on the way and loaded again flies on as
// the uninterrupted flight does, within what the saved decimals carry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "sim/runtime/simulation.h"
#include "sim/runtime/world_step.h"
#include "sim/scenario/scenario_file.h"
#include "tests/support/addon_paths.h"

namespace {

constexpr double step_s = 0.01;
constexpr int hashEvery = 100;            // steps between two state hashes
constexpr long maxSteps = 3600 / step_s;  // the command line's cap on a flight
constexpr const char* descentFile = "Scenarios/Nerova/Descent.scn";

// FNV-1a over the bytes of every value of the world's state that a step may change.
class StateHash {
 public:
  void add(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) hash_ = (hash_ ^ bytes[i]) * prime_;
  }
  void add(double value) { add(&value, sizeof value); }
  void add(float value) { add(&value, sizeof value); }
  void add(int value) { add(&value, sizeof value); }
  void add(const VECTOR3& v) {
    add(v.x);
    add(v.y);
    add(v.z);
  }
  void add(const Eigen::Vector3d& v) { add(v.data(), 3 * sizeof(double)); }
  void add(const std::string& text) {
    add(static_cast<int>(text.size()));
    add(text.data(), text.size());
  }
  std::uint64_t value() const { return hash_; }

 private:
  static constexpr std::uint64_t prime_ = 1099511628211ull;
  std::uint64_t hash_ = 14695981039346656037ull;
};

// What each visual shows of each mesh: the copy's current geometry, turned as the module
// asked.
void addVisualMeshes(StateHash& hash, const sim::Vessel& v) {
  for (const sim::Visual* visual : v.visuals)
    for (const sim::MeshCopy& copy : visual->meshes)
      for (const sim::MeshGroup& group : copy.geometry.groups)
        for (const sim::MeshVertex& vertex : group.vertices) {
          hash.add(vertex.pos);
          hash.add(vertex.normal);
        }
}

void addVessel(StateHash& hash, const sim::Vessel& v) {
  hash.add(v.body.pos_planet);
  hash.add(v.body.vel_planet);
  hash.add(v.body.att.coeffs().data(), 4 * sizeof(double));
  hash.add(v.body.angvel_vessel);
  hash.add(static_cast<int>(v.status));
  hash.add(v.altitude_m);
  hash.add(v.mach);
  hash.add(static_cast<int>(v.inContact));
  hash.add(static_cast<int>(v.touchedDown));
  for (const auto& tank : v.tanks) hash.add(tank->mass_kg);
  for (const auto& thruster : v.thrusters) hash.add(thruster->level);
  for (const auto& element : v.dragElements) hash.add(element.drag ? *element.drag : -1.0);
  for (const sim::MeshSlot& slot : v.meshes) {
    hash.add(!slot.used ? std::string("(free)") : slot.mesh ? slot.mesh->name : "(none)");
    hash.add(slot.offset);
  }
  addVisualMeshes(hash, v);
}

std::uint64_t worldHash(const sim::Simulation& simulation) {
  StateHash hash;
  hash.add(simulation.time_s);
  hash.add(simulation.mjd);
  for (const auto& vessel : simulation.vessels()) {
    addVessel(hash, *vessel);
  }
  return hash.value();
}

// What the host announced, in the step (counted from the flight's start) that announced it.
struct TimelineEntry {
  long step = 0;
  std::string kind;
  std::string vessel;
  std::string text;
};

// One flight of a scenario, step by step, with every vessel's visual made, as the host does it
// with --visual, so that the canopy turns are part of the state.
class Flight {
 public:
  explicit Flight(const std::string& text) : simulation_(test::modulesDir()) {
    simulation_.calls().enabled = false;
    document_ = sim::loadScenarioText(simulation_, text, "descent.scn", test::addonDir());
    for (const auto& vessel : simulation_.vessels()) simulation_.createVisual(*vessel);
    sim::refreshFlightReadouts(simulation_);
    simulation_.onEvent = [this](const sim::HostEvent& e) {
      timeline.push_back({steps_ + 1, std::string(e.kind), e.vessel->name, e.text});
    };
  }

  bool landed() const {
    for (const auto& vessel : simulation_.vessels())
      if (vessel->status != sim::FlightStatus::Landed) return false;
    return true;
  }
  void step() {
    sim::stepWorld(simulation_, step_s);
    ++steps_;
  }
  void stepTo(long steps) {
    while (steps_ < steps) step();
  }
  // Flies on until every vessel is landed, hashing the state at every 100th step.
  std::vector<std::uint64_t> flyToTheEnd() {
    std::vector<std::uint64_t> hashes;
    while (!landed() && steps_ < maxSteps) {
      step();
      if (steps_ % hashEvery == 0) hashes.push_back(worldHash(simulation_));
    }
    hashes.push_back(worldHash(simulation_));
    return hashes;
  }
  std::string saved() { return sim::scenarioText(simulation_, document_); }

  const sim::Vessel& vessel(const char* name) const { return *simulation_.findVessel(name); }
  const sim::Simulation& simulation() const { return simulation_; }
  long steps() const { return steps_; }
  std::vector<TimelineEntry> timeline;

 private:
  sim::Simulation simulation_;
  sim::ScenarioDocument document_;
  long steps_ = 0;
};

std::string fileText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

const std::string& descentText() {
  static const std::string text = fileText(test::addonDir() / descentFile);
  return text;
}

TEST(Determinism, TheDefaultDescentFliesToTheSameStateBitForBit) {
  Flight first(descentText());
  Flight second(descentText());
  const std::vector<std::uint64_t> firstHashes = first.flyToTheEnd();
  const std::vector<std::uint64_t> secondHashes = second.flyToTheEnd();
  ASSERT_TRUE(first.landed()) << "the descent ends with every vessel landed";
  ASSERT_EQ(first.timeline.size(), second.timeline.size());
  ASSERT_EQ(firstHashes.size(), secondHashes.size());
  for (std::size_t i = 0; i < firstHashes.size(); ++i)
    ASSERT_EQ(firstHashes[i], secondHashes[i]) << "at step " << (i + 1) * hashEvery;
}

// The step (counted from the flight's start) in which the host first announced `kind` `text`;
// -1 while it has not.
long stepOf(const std::vector<TimelineEntry>& timeline, const std::string& kind,
            const std::string& text) {
  for (const TimelineEntry& entry : timeline)
    if (entry.kind == kind && entry.text == text) return entry.step;
  return -1;
}

// Where the descent is resumed: in each phase that changes what is saved. Each point is
// recognised as the uninterrupted flight reaches it, so that one flight makes every save.
struct ResumePoint {
  std::string name;
  std::function<bool(const Flight&)> reached;
};

constexpr long settle_steps = 20;  // after the event, so that the new phase is under way

bool settledAfter(const Flight& flight, const char* kind, const char* text) {
  const long step = stepOf(flight.timeline, kind, text);
  return step >= 0 && flight.steps() >= step + settle_steps;
}

const std::vector<ResumePoint>& resumePoints() {
  static const std::vector<ResumePoint> points = {
      {"after the door's detach",
       [](const Flight& f) { return settledAfter(f, "detach", "ShuteDoor"); }},
      {"under the brake chute",
       [](const Flight& f) { return f.vessel("Nerova").altitude_m < 7000; }},
      {"under the main chute",
       [](const Flight& f) { return f.vessel("Nerova").altitude_m < 2000; }},
      {"after the shield's detach",
       [](const Flight& f) { return settledAfter(f, "detach", "ReentryShield"); }},
  };
  return points;
}

// The saved decimals differ by at most one unit in their last place: a rider's position is
// placed afresh from its parent's rounded attitude, and the attitude goes through a rotation
// and back.
bool agreeToTheLastDecimal(const std::string& a, const std::string& b) {
  if (a == b) return true;
  char* endA = nullptr;
  char* endB = nullptr;
  const double x = std::strtod(a.c_str(), &endA);
  const double y = std::strtod(b.c_str(), &endB);
  if (*endA != '\0' || *endB != '\0' || a.find('.') == std::string::npos) return false;
  const auto decimals = static_cast<int>(a.size() - a.find('.') - 1);
  const double lastPlace = std::pow(10.0, -decimals);
  return std::abs(x - y) <= lastPlace * (1 + 1e-6);
}

std::vector<std::string> wordsOf(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// A VROT line of zeros says what no VROT line says: a spin that rounds to zero is saved as
// zeros, and the zero spin read back is not saved at all.
bool isZeroSpin(const std::vector<std::string>& words) {
  if (words.empty() || words[0] != "VROT") return false;
  for (std::size_t i = 1; i < words.size(); ++i)
    if (std::strtod(words[i].c_str(), nullptr) != 0) return false;
  return true;
}

std::vector<std::vector<std::string>> linesOf(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::vector<std::string>> lines;
  for (std::string line; std::getline(in, line);)
    if (const auto words = wordsOf(line); !isZeroSpin(words)) lines.push_back(words);
  return lines;
}

void expectSameFileToTheLastDecimal(const std::string& expected, const std::string& actual) {
  const auto a = linesOf(expected);
  const auto b = linesOf(actual);
  ASSERT_EQ(a.size(), b.size()) << actual;
  for (std::size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(a[i].size(), b[i].size()) << "line " << i + 1 << " of\n" << actual;
    for (std::size_t k = 0; k < a[i].size(); ++k)
      EXPECT_TRUE(agreeToTheLastDecimal(a[i][k], b[i][k]))
          << a[i][k] << " saved again as " << b[i][k];
  }
}

// After the resume the flights part only by what the file's decimals carry: the capsule and
// the shield keep the step of every event and land within a millimetre; the door, tumbling
// for ten minutes, moves its touchdown and its landing by up to 4 steps (0.05 s allowed, as
// its rounded attitude alone moves it that much) and lands within 2 mm.
constexpr long eventSlack_steps = 5;
constexpr long landedSlack_steps = 10;
constexpr double landingPlaceSlack_m = 0.01;

void expectSameTimeline(const Flight& original, const Flight& resumed, long resumedAt) {
  std::vector<TimelineEntry> after;
  for (const TimelineEntry& entry : original.timeline)
    if (entry.step > resumedAt) after.push_back(entry);
  ASSERT_EQ(after.size(), resumed.timeline.size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    const TimelineEntry& o = after[i];
    const TimelineEntry& r = resumed.timeline[i];
    SCOPED_TRACE(o.kind + " " + o.vessel + " " + o.text);
    EXPECT_EQ(o.kind, r.kind);
    EXPECT_EQ(o.vessel, r.vessel);
    EXPECT_EQ(o.text, r.text);
    const long slack = o.kind == "landed" ? landedSlack_steps : eventSlack_steps;
    EXPECT_LE(std::abs(o.step - resumedAt - r.step), slack);
  }
}

TEST(Determinism, ResumedFlightsMatchTheUninterruptedOne) {
  const std::vector<ResumePoint>& points = resumePoints();
  Flight uninterrupted(descentText());
  std::vector<std::pair<long, std::string>> saves;  // step and saved text, per point
  while (saves.size() < points.size() && uninterrupted.steps() < maxSteps) {
    uninterrupted.step();
    if (points[saves.size()].reached(uninterrupted))
      saves.emplace_back(uninterrupted.steps(), uninterrupted.saved());
  }
  ASSERT_EQ(saves.size(), points.size()) << "the descent passed every resume point";
  uninterrupted.flyToTheEnd();

  for (std::size_t i = 0; i < points.size(); ++i) {
    SCOPED_TRACE(points[i].name);
    const auto& [step, saved] = saves[i];
    Flight resumed(saved);
    expectSameFileToTheLastDecimal(saved, resumed.saved());
    const std::vector<std::uint64_t> hashes = resumed.flyToTheEnd();
    // A chute out, the door free and the shield attached: the richest state, flown twice.
    if (points[i].name == "under the brake chute") {
      EXPECT_EQ(Flight(saved).flyToTheEnd(), hashes) << "two flights of one file differ";
    }
    expectSameTimeline(uninterrupted, resumed, step);
    for (const auto& vessel : uninterrupted.simulation().vessels()) {
      const sim::Vessel& other = resumed.vessel(vessel->name.c_str());
      EXPECT_EQ(other.status, sim::FlightStatus::Landed) << vessel->name;
      // On the turning ground: where each stands in the planet-fixed frame.
      EXPECT_LT((vessel->landed.pos_fixed - other.landed.pos_fixed).norm(), landingPlaceSlack_m)
          << vessel->name;
    }
  }
}

}  // namespace
