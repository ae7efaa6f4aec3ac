// The ground friction of the capsule, the door and the heat shield, flown through the
// simulator's ground contact: each vessel, as its plug-in describes it, touches down on flat,
// still ground and must come to rest and be landed, at every frame length a player meets, while
// a friction of a hundred thousand makes the same touchdown blow up. The contact law and its
// integration are written out here, apart from nerova-sim's flight model: three sprung, damped
// touchdown points with square-root friction per axis, the caps on friction and torque, an
// eighth-order Runge-Kutta step in ten sub-steps per frame, and the landing test.
#include <gtest/gtest.h>

#include <Eigen/Core>
#include <Eigen/Geometry>
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "sim/runtime/simulation.h"
#include "tests/support/addon_paths.h"

namespace {

using Eigen::Quaterniond;
using Eigen::Vector3d;

// The contact law's constants.
constexpr double stiffnessPerMass_per_s2 = 20;  // k = 20 x empty mass
constexpr double dampingPerStiffness_s = 0.1;   // c = 0.1 k
constexpr double maxSpringDepth_m = 1;
constexpr double maxFrictionDepth_m = 0.1;
constexpr double fullFrictionSlip_m_s = 10;
constexpr double frictionSlipScale_s_per_m = 0.1;   // s(u) = sqrt(0.1 |u|) below 10 m/s
constexpr double maxTurnPerSubStep_rad = 0.174533;  // |angular acceleration| h^2, 10 degrees
constexpr int contactSubSteps = 10;
constexpr double gravity_m_s2 = 9.82;  // at the surface, GM / R^2

// The landing test.
constexpr double landingCheckAfter_s = 0.1;
constexpr double landingDriftRate_per_s = 1e-4;  // m^2 and rad, per s since the test began
constexpr double landingStill_s = 5;

// The flight: a vessel level on flat ground, its touchdown points just touching it, sliding,
// sinking and turning a little.
const Vector3d touchdownVelocity_m_s{1.5, -1.0, -1.2};  // world: z up
const Vector3d touchdownRate_rad_s{0.1, -0.15, 0.3};    // vessel frame
// Level, turned about the vertical: the landing test compares the attitude's vector parts, which
// a heading of 0 would leave at nearly zero length.
constexpr double touchdownHeading_rad = 2;
constexpr double restWithin_s = 20;
constexpr double maxRise_m = 1;         // above the ground, lowest touchdown point
constexpr double flightLength_s = 25;   // long enough to see the landing at 20 s
constexpr double oldFriction = 100000;  // the value the plug-ins had

// A vessel as the contact law sees it, from what its plug-in told the host.
struct ContactBody {
  double mass_kg;
  Vector3d pmi_m2;  // principal moments of inertia over mass
  std::array<Vector3d, 3> points_vessel;
  double muLng, muLat;
};

// Position, velocity (world, z up), attitude (vessel to world) and angular velocity (vessel).
struct State {
  Vector3d pos, vel;
  Quaterniond att;
  Vector3d rate;
};

struct Derivative {
  Vector3d dPos, dVel;
  Eigen::Vector4d dAtt;  // of the quaternion's coefficients (x, y, z, w)
  Vector3d dRate;
};

// s plus the sum of weight[j] d[j] over the first n derivatives.
State advanced(const State& s, const double* weight, const Derivative* d, int n) {
  State out = s;
  Eigen::Vector4d att = s.att.coeffs();
  for (int j = 0; j < n; ++j) {
    if (weight[j] == 0) continue;
    out.pos += weight[j] * d[j].dPos;
    out.vel += weight[j] * d[j].dVel;
    att += weight[j] * d[j].dAtt;
    out.rate += weight[j] * d[j].dRate;
  }
  out.att = Quaterniond(att);  // (x, y, z, w) order
  return out;
}

double slipScale(double slip_m_s) {
  const double u = std::fabs(slip_m_s);
  return u < fullFrictionSlip_m_s ? std::sqrt(frictionSlipScale_s_per_m * u) : 1.0;
}

double signOf(double x) {
  return (x > 0) - (x < 0);
}

// Contact force (world) and torque (vessel frame) for the sub-step length h.
struct Contact {
  Vector3d force = Vector3d::Zero();
  Vector3d torque = Vector3d::Zero();
};

Contact groundContact(const ContactBody& b, const State& s, double h_s) {
  const double k = stiffnessPerMass_per_s2 * b.mass_kg;
  const double c = dampingPerStiffness_s * k;
  const Vector3d up = Vector3d::UnitZ();
  const auto& p = b.points_vessel;
  const Vector3d axis = s.att * (p[0] - 0.5 * (p[1] + p[2]));
  const Vector3d along = (axis - up * axis.dot(up)).normalized();
  const Vector3d across = up.cross(along);

  std::array<Vector3d, 3> r;  // world offsets from the centre of gravity
  std::array<double, 3> normal{}, lon{}, lat{};
  for (int i = 0; i < 3; ++i) {
    r[i] = s.att * p[i];
    const double depth = -(s.pos + r[i]).z();
    if (depth <= 0) continue;
    const Vector3d u = s.vel + (s.att * s.rate).cross(r[i]);
    const double friction = k * std::min(depth, maxFrictionDepth_m);
    normal[i] = k * std::min(depth, maxSpringDepth_m) - c * u.dot(up);
    lon[i] = -signOf(u.dot(along)) * b.muLng * friction * slipScale(u.dot(along));
    lat[i] = -signOf(u.dot(across)) * b.muLat * friction * slipScale(u.dot(across));
  }
  // Per axis: friction that opposes the centre of gravity's motion stops it in one sub-step
  // at most.
  const auto capAxis = [&](std::array<double, 3>& f, const Vector3d& axisDir) {
    const double sum = f[0] + f[1] + f[2];
    const double cap = -b.mass_kg * s.vel.dot(axisDir) / h_s;
    if (sum * cap >= 0 && std::fabs(sum) > std::fabs(cap))
      for (double& fi : f) fi *= cap / sum;
  };
  capAxis(lon, along);
  capAxis(lat, across);

  Contact out;
  Vector3d torque_world = Vector3d::Zero();
  for (int i = 0; i < 3; ++i) {
    const Vector3d f = up * normal[i] + along * lon[i] + across * lat[i];
    out.force += f;
    torque_world += r[i].cross(f);
  }
  out.torque = s.att.conjugate() * torque_world;
  // No more turn per sub-step than the torque cap allows.
  const Vector3d& I = b.pmi_m2;
  const Vector3d gyro = s.rate.cross(I.cwiseProduct(s.rate));
  const double turn = ((out.torque / b.mass_kg - gyro).cwiseQuotient(I)).norm() * h_s * h_s;
  if (turn > maxTurnPerSubStep_rad) out.torque *= maxTurnPerSubStep_rad / turn;
  return out;
}

Derivative derivative(const ContactBody& b, const State& s, double h_s) {
  const Contact contact = groundContact(b, s, h_s);
  const Vector3d& I = b.pmi_m2;
  Derivative d;
  d.dPos = s.vel;
  d.dVel = contact.force / b.mass_kg - gravity_m_s2 * Vector3d::UnitZ();
  const Quaterniond spin(0, s.rate.x(), s.rate.y(), s.rate.z());
  d.dAtt = 0.5 * (s.att * spin).coeffs();
  d.dRate = (contact.torque / b.mass_kg - s.rate.cross(I.cwiseProduct(s.rate))).cwiseQuotient(I);
  return d;
}

// Fehlberg's eighth-order method of his 7(8) pair: 13 stages, the eighth-order weights.
constexpr int stages = 13;
constexpr double rkA[stages][stages - 1] = {
    {},
    {2.0 / 27},
    {1.0 / 36, 1.0 / 12},
    {1.0 / 24, 0, 1.0 / 8},
    {5.0 / 12, 0, -25.0 / 16, 25.0 / 16},
    {1.0 / 20, 0, 0, 1.0 / 4, 1.0 / 5},
    {-25.0 / 108, 0, 0, 125.0 / 108, -65.0 / 27, 125.0 / 54},
    {31.0 / 300, 0, 0, 0, 61.0 / 225, -2.0 / 9, 13.0 / 900},
    {2, 0, 0, -53.0 / 6, 704.0 / 45, -107.0 / 9, 67.0 / 90, 3},
    {-91.0 / 108, 0, 0, 23.0 / 108, -976.0 / 135, 311.0 / 54, -19.0 / 60, 17.0 / 6, -1.0 / 12},
    {2383.0 / 4100, 0, 0, -341.0 / 164, 4496.0 / 1025, -301.0 / 82, 2133.0 / 4100, 45.0 / 82,
     45.0 / 164, 18.0 / 41},
    {3.0 / 205, 0, 0, 0, 0, -6.0 / 41, -3.0 / 205, -3.0 / 41, 3.0 / 41, 6.0 / 41},
    {-1777.0 / 4100, 0, 0, -341.0 / 164, 4496.0 / 1025, -289.0 / 82, 2193.0 / 4100, 51.0 / 82,
     33.0 / 164, 12.0 / 41, 0, 1},
};
constexpr double rkB[stages] = {0,        0,         0,         0, 0,          34.0 / 105, 9.0 / 35,
                                9.0 / 35, 9.0 / 280, 9.0 / 280, 0, 41.0 / 840, 41.0 / 840};

State subStep(const ContactBody& b, const State& s, double h_s) {
  std::array<Derivative, stages> k;
  double weight[stages];
  for (int i = 0; i < stages; ++i) {
    for (int j = 0; j < i; ++j) weight[j] = h_s * rkA[i][j];
    k[i] = derivative(b, advanced(s, weight, k.data(), i), h_s);
  }
  for (int i = 0; i < stages; ++i) weight[i] = h_s * rkB[i];
  State next = advanced(s, weight, k.data(), stages);
  next.att.normalize();
  return next;
}

double lowestPoint_m(const ContactBody& b, const State& s) {
  double lowest = INFINITY;
  for (const Vector3d& p : b.points_vessel) lowest = std::min(lowest, (s.pos + s.att * p).z());
  return lowest;
}

// The angle between the vector parts of two attitudes; 0 when either is zero.
double vectorPartAngle_rad(const Quaterniond& a, const Quaterniond& b) {
  const Vector3d u = a.vec(), v = b.vec();
  if (u.squaredNorm() == 0 || v.squaredNorm() == 0) return 0;
  return std::atan2(u.cross(v).norm(), u.dot(v));
}

// The landing test, run at each frame's end while a touchdown point is below the ground.
class LandingTest {
 public:
  // Counts in frames, so that "at least 0.1 s" does not hinge on rounding.
  explicit LandingTest(double frame_s)
      : frame_s_(frame_s),
        checkAfter_(static_cast<int>(std::lround(landingCheckAfter_s / frame_s))) {}
  bool landedAfter(int frame, const State& s, bool inContact) {
    if (!inContact) {
      running_ = false;
      return false;
    }
    if (!running_) return restart(frame, s), false;
    if (frame - start_ < checkAfter_) return false;
    const double since_s = (frame - start_) * frame_s_;
    const bool drifted = (s.pos - pos_).squaredNorm() > landingDriftRate_per_s * since_s ||
                         vectorPartAngle_rad(att_, s.att) > landingDriftRate_per_s * since_s;
    pos_ = s.pos;
    att_ = s.att;
    if (drifted) return restart(frame, s), false;
    return since_s > landingStill_s;
  }

 private:
  void restart(int frame, const State& s) {
    running_ = true;
    start_ = frame;
    pos_ = s.pos;
    att_ = s.att;
  }
  double frame_s_;
  int checkAfter_;
  bool running_ = false;
  int start_ = 0;
  Vector3d pos_ = Vector3d::Zero();
  Quaterniond att_ = Quaterniond::Identity();
};

// The fastest a vessel can move after touchdown without the contact feeding it energy: all of
// its kinetic energy, turning included, in its motion, and a sink through the springs' whole
// range on top.
double speedBound_m_s(const ContactBody& b, const State& s) {
  const double turning_m2_s2 = b.pmi_m2.dot(s.rate.cwiseProduct(s.rate));
  return std::sqrt(s.vel.squaredNorm() + turning_m2_s2 + 2 * gravity_m_s2 * maxSpringDepth_m);
}

struct Outcome {
  std::optional<double> landedAfter_s;  // since the first contact
  double touchdownSpeed_m_s = 0;
  double speedBound_m_s = 0;
  double fastestAfterContact_m_s = 0;
  double highestAfterContact_m = -INFINITY;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  out << "landed ";
  if (o.landedAfter_s)
    out << *o.landedAfter_s << " s after touchdown";
  else
    out << "never";
  return out << ", touchdown at " << o.touchdownSpeed_m_s << " m/s, then up to "
             << o.fastestAfterContact_m_s << " m/s (bound " << o.speedBound_m_s << " m/s) and "
             << o.highestAfterContact_m << " m above the ground";
}

Outcome flyTouchdown(const ContactBody& b, double frame_s) {
  State s{Vector3d::Zero(), touchdownVelocity_m_s,
          Quaterniond(Eigen::AngleAxisd(touchdownHeading_rad, Vector3d::UnitZ())),
          touchdownRate_rad_s};
  s.pos.z() = -lowestPoint_m(b, s);
  Outcome outcome;
  outcome.touchdownSpeed_m_s = s.vel.norm();
  outcome.speedBound_m_s = speedBound_m_s(b, s);
  LandingTest landing(frame_s);
  std::optional<int> firstContact;
  const int frames = static_cast<int>(std::lround(flightLength_s / frame_s));
  const double h_s = frame_s / contactSubSteps;
  for (int frame = 1; frame <= frames; ++frame) {
    for (int i = 0; i < contactSubSteps; ++i) s = subStep(b, s, h_s);
    const double lowest_m = lowestPoint_m(b, s);
    if (!firstContact && lowest_m < 0) firstContact = frame;
    if (!firstContact) continue;
    outcome.fastestAfterContact_m_s = std::max(outcome.fastestAfterContact_m_s, s.vel.norm());
    outcome.highestAfterContact_m = std::max(outcome.highestAfterContact_m, lowest_m);
    if (!std::isfinite(lowest_m)) break;
    if (landing.landedAfter(frame, s, lowest_m < 0)) {
      outcome.landedAfter_s = (frame - *firstContact) * frame_s;
      break;
    }
  }
  return outcome;
}

// A vessel made by its plug-in, as the host recorded it.
struct VesselRow {
  std::string module, className;
};

void PrintTo(const VesselRow& row, std::ostream* out) {
  *out << row.className;
}

const std::vector<VesselRow> vessels = {
    {"nerova_capsule", "NerovaCapsule"},
    {"nerova_shute_door", "NerovaShuteDoor"},
    {"nerova_reentry_shield", "NerovaReentryShield"},
};

// The frame lengths a player meets with a fixed step, up to the longest the simulator takes.
const std::vector<double> frameLengths_s = {0.005, 0.01, 0.02, 0.1};
constexpr double longestFrame_s = 0.1;

class TouchdownFriction : public ::testing::TestWithParam<VesselRow> {
 protected:
  sim::Simulation simulation{test::modulesDir()};

  ContactBody bodyOf() {
    const VesselRow& row = GetParam();
    const sim::Vessel& v =
        simulation.createVessel(row.className, row.className, simulation.module(row.module));
    EXPECT_TRUE(v.touchdown.has_value()) << "the plug-in set no touchdown points";
    const VECTOR3 pmi = v.caps.effectivePmi();
    ContactBody b{
        v.caps.emptyMass_kg, {pmi.x, pmi.y, pmi.z}, {}, v.touchdown->muLng, v.touchdown->muLat};
    for (int i = 0; i < 3; ++i) {
      const VECTOR3& p = v.touchdown->points[i];
      b.points_vessel[i] = {p.x, p.y, p.z};
    }
    return b;
  }
};

TEST_P(TouchdownFriction, ComesToRestAndLandsAtEveryFrameLength) {
  const ContactBody body = bodyOf();
  for (double frame_s : frameLengths_s) {
    const Outcome o = flyTouchdown(body, frame_s);
    SCOPED_TRACE(::testing::Message() << "frames of " << frame_s << " s, friction " << body.muLng
                                      << ", " << body.muLat << ": " << o);
    ASSERT_TRUE(o.landedAfter_s.has_value());
    EXPECT_LE(*o.landedAfter_s, restWithin_s);
    EXPECT_LE(o.fastestAfterContact_m_s, o.speedBound_m_s);
    EXPECT_LE(o.highestAfterContact_m, maxRise_m);
  }
}

TEST_P(TouchdownFriction, AHundredThousandBlowsUpAtTheLongestFrame) {
  ContactBody body = bodyOf();
  body.muLng = body.muLat = oldFriction;
  const Outcome o = flyTouchdown(body, longestFrame_s);
  EXPECT_GT(o.fastestAfterContact_m_s, o.speedBound_m_s) << o;
  EXPECT_FALSE(o.landedAfter_s.has_value()) << o;
}

INSTANTIATE_TEST_SUITE_P(EachVessel, TouchdownFriction, ::testing::ValuesIn(vessels),
                         [](const auto& info) { return info.param.className; });

}  // namespace
