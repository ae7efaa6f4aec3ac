#include "sim/runtime/world_step.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "host/vessel.h"
#include "sim/flight/atmosphere.h"
#include "sim/flight/earth_frame.h"
#include "sim/flight/local_horizon.h"
#include "sim/flight/planet.h"
#include "sim/flight/rigid_attachment.h"
#include "sim/runtime/attachments.h"
#include "tests/sim/runtime/test_world.h"
#include "tests/support/vector_match.h"

namespace {

using Eigen::Vector3d;
using sim::flight::earthGM_m3_s2;
using sim::flight::earthRadius_m;

// ---- Callback order ----

struct Callback {
  std::string what;  // "pre" or "post", then the vessel's name
  double simt, simdt, mjd;
  double clock_s;     // the simulation's time during the call
  double altitude_m;  // what GetAltitude says during the call
  Vector3d pos_planet;
};

class RecordingVessel : public VESSEL2 {
 public:
  RecordingVessel(sim::Vessel& record, std::vector<Callback>& log)
      : VESSEL2(record.handle(), 1), record_(record), log_(log) {
    record.iface = this;
  }
  void clbkPreStep(double simt, double simdt, double mjd) override {
    note("pre", simt, simdt, mjd);
  }
  void clbkPostStep(double simt, double simdt, double mjd) override {
    note("post", simt, simdt, mjd);
  }

 private:
  void note(const char* what, double simt, double simdt, double mjd) {
    const double clock_s = sim::currentContext().simulation->time_s;
    log_.push_back({std::string(what) + " " + record_.name, simt, simdt, mjd, clock_s,
                    GetAltitude(), record_.body.pos_planet});
  }
  sim::Vessel& record_;
  std::vector<Callback>& log_;
};

// During clbkPostStep the altitude already describes the new state, while positions still read
// as at the frame's start; the frame closes after it.
TEST(WorldStep, PreStepThenStateUpdateThenPostStepThenTheFrameCloses) {
  test::TestWorld world;
  sim::Vessel& capsule = world.add("capsule");
  sim::Vessel& door = world.add("door");
  capsule.body.pos_planet = test::above(5000);
  capsule.body.vel_planet = {-100, 0, 30};
  capsule.attachments.push_back(std::make_unique<sim::Attachment>());
  sim::Attachment& hatch = *capsule.attachments.back();
  hatch.owner = &capsule;
  hatch.pos = {0, 1, 0};
  hatch.dir = {0, 1, 0};
  hatch.rot = {1, 0, 0};
  door.attachments.push_back(std::make_unique<sim::Attachment>());
  sim::Attachment& link = *door.attachments.back();
  link.owner = &door;
  link.toParent = true;
  link.dir = {0, -1, 0};
  link.rot = {1, 0, 0};
  sim::attachChild(hatch, door, link);

  std::vector<Callback> log;
  RecordingVessel capsuleModule(capsule, log);
  RecordingVessel doorModule(door, log);
  world.simulation.time_s = 10;
  world.simulation.mjd = 60000;
  constexpr double dt = 0.01;
  const Vector3d start = capsule.body.pos_planet;
  world.step(dt);
  const double t1 = 10 + dt, mjd1 = 60000 + dt / 86400;

  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].what, "pre capsule");
  EXPECT_EQ(log[1].what, "pre door");
  EXPECT_EQ(log[2].what, "post capsule");
  EXPECT_EQ(log[3].what, "post door");
  for (int i : {0, 1}) {
    SCOPED_TRACE(log[i].what);
    EXPECT_EQ(log[i].simt, 10);
    EXPECT_EQ(log[i].clock_s, 10);
    EXPECT_EQ(log[i].mjd, 60000);
    EXPECT_EQ(log[i].simdt, dt);
  }
  EXPECT_EQ(log[0].pos_planet, start);
  for (int i : {2, 3}) {
    SCOPED_TRACE(log[i].what);
    EXPECT_EQ(log[i].simt, t1);
    EXPECT_EQ(log[i].clock_s, t1);
    EXPECT_EQ(log[i].mjd, mjd1);
    EXPECT_EQ(log[i].simdt, dt);
  }
  EXPECT_EQ(log[2].pos_planet, start);
  EXPECT_EQ(log[2].altitude_m, sim::flight::altitudeOf(capsule.body.pos_planet));
  EXPECT_NE(capsule.body.pos_planet, start);
  // The door rides on the capsule's new pose once the frame has closed.
  EXPECT_TRUE(test::near(door.body.pos_planet, capsule.body.pos_planet + Vector3d(0, 1, 0), 1e-8));
  EXPECT_EQ(log[3].altitude_m, sim::flight::altitudeOf(door.body.pos_planet));
  EXPECT_EQ(world.simulation.time_s, t1);
  EXPECT_EQ(world.simulation.mjd, mjd1);
}

// The date is the start's plus the time flown, not the sum of rounded steps: 10^5 frames of
// 0.01 s would otherwise drift by milliseconds, and Earth turns 0.5 m in one at the descent's
// latitude.
TEST(WorldStep, TheDateFollowsTheTimeFlownWithoutDrift) {
  test::TestWorld world;
  world.simulation.mjd = 51544.5;
  world.run(1000, 0.01);
  constexpr double oneMicrosecond_days = 1e-6 / 86400;
  EXPECT_NEAR(world.simulation.mjd, 51544.5 + 1000.0 / 86400, oneMicrosecond_days);
}

// A module's interface object can be replaced on a record (a test's, or one made anew): the
// frame loop then calls the new one, not the one it called before.
TEST(WorldStep, ANewInterfaceOnARecordGetsTheCallbacks) {
  test::TestWorld world;
  sim::Vessel& probe = world.add("probe");
  probe.body.pos_planet = test::above(5000);
  std::vector<Callback> firstLog, secondLog;
  {
    RecordingVessel first(probe, firstLog);
    world.step(0.01);
  }
  RecordingVessel second(probe, secondLog);
  world.step(0.01);
  EXPECT_EQ(firstLog.size(), 2u);
  EXPECT_EQ(secondLog.size(), 2u);
}

// A vessel put somewhere else between two steps flies through the air where it now is, as a
// fresh record there does. Its first stage still reuses the accelerations of its last step,
// so the two agree closely, not to the last bit.
TEST(WorldStep, AVesselMovedBetweenStepsFliesThroughTheAirWhereItIs) {
  test::TestWorld world;
  sim::Vessel& moved = world.add("moved");
  moved.body.pos_planet = test::above(10000);
  moved.body.vel_planet = {-50, 0, 20};
  world.step(0.01);
  sim::Vessel& fresh = world.add("fresh");
  for (sim::Vessel* v : {&moved, &fresh}) {
    v->body.pos_planet = test::above(3000);
    v->body.vel_planet = {-80, 10, 0};
    v->body.att = Eigen::Quaterniond::Identity();
    v->body.angvel_vessel = Vector3d::Zero();
  }
  world.step(0.01);
  EXPECT_TRUE(test::near(moved.body.pos_planet, fresh.body.pos_planet, 0.02));
  EXPECT_TRUE(test::near(moved.body.vel_planet, fresh.body.vel_planet, 2));
}

// ---- Free fall ----

// Time to fall from rest at r0 to r in vacuum, by the radial Kepler orbit.
double radialFallTime_s(double r0, double r) {
  const double x = r / r0;
  return std::sqrt(r0 * r0 * r0 / (2 * earthGM_m3_s2)) *
         (std::sqrt(x * (1 - x)) + std::acos(std::sqrt(x)));
}

TEST(WorldStep, VacuumFreeFallFollowsTheRadialOrbit) {
  // Above 2500 km the atmosphere ends: vacuum.
  test::TestWorld world;
  sim::Vessel& probe = world.add("probe");
  const double r0 = earthRadius_m + 3000e3;
  probe.body.pos_planet = {r0, 0, 0};
  world.run(300, 0.01);

  constexpr double secondOrderTime_s = 1e-6;
  EXPECT_NEAR(radialFallTime_s(r0, probe.body.pos_planet.norm()), 300, secondOrderTime_s);
  EXPECT_EQ(probe.body.pos_planet.y(), 0);
  EXPECT_EQ(probe.body.pos_planet.z(), 0);
  const double energy =
      0.5 * probe.body.vel_planet.squaredNorm() - earthGM_m3_s2 / probe.body.pos_planet.norm();
  EXPECT_TRUE(test::relativelyNear(energy, -earthGM_m3_s2 / r0, 1e-12));
  EXPECT_EQ(probe.altitude_m, sim::flight::altitudeOf(probe.body.pos_planet));
  EXPECT_TRUE(world.events.empty());
}

TEST(WorldStep, ReadoutsFollowTheStateWithoutStepping) {
  test::TestWorld world;
  sim::Vessel& probe = world.add("probe");
  probe.body.pos_planet = {0, 0, -(earthRadius_m + 10000)};
  // 300 m/s through the air, which turns with the ground.
  probe.body.vel_planet = Vector3d(300, 0, 0) + test::groundVelocity(world, probe.body.pos_planet);
  sim::refreshFlightReadouts(probe, sim::airContextOf(world.simulation));
  EXPECT_NEAR(probe.altitude_m, 10000, 1e-8);
  const double temperature_K = sim::flight::earthAtmosphere(10000, {}).temperature_K;
  EXPECT_NEAR(probe.mach, 300 / std::sqrt(1.4 * 286.91 * temperature_K), 1e-12);
  EXPECT_EQ(world.simulation.time_s, 0);
}

// ---- Order of the whole frame loop ----

// Smooth coefficients over the whole circle of angles of attack.
void smoothCoefficients(double aoa, double, double, double* cl, double* cm, double* cd) {
  *cl = 0.5 * std::sin(2 * aoa);
  *cm = -0.05 * std::sin(aoa);
  *cd = 1.2 - 0.4 * std::cos(2 * aoa);
}

double chuteDrag = 0.3;

// A lifting body with a chute and a burning engine, tumbling as it falls from 5 km.
void buildGlider(sim::Vessel& v) {
  v.caps.size_m = 2;
  v.caps.emptyMass_kg = 1500;
  v.caps.pmi_m2 = VECTOR3{1.5, 1.2, 0.8};
  v.caps.rotDrag = {1e-4, 1e-4, 1e-4};  // too weak for the damping cap to bind
  v.airfoils.push_back(std::make_unique<sim::Airfoil>());
  sim::Airfoil& wing = *v.airfoils.back();
  wing.owner = &v;
  wing.ref = {0, 0.2, 0.3};
  wing.coefficients = &smoothCoefficients;
  wing.chord_m = 2;
  wing.area_m2 = 4;
  v.dragElements.push_back({&chuteDrag, 2, {0, 0.5, 1}});
  v.tanks.push_back(std::make_unique<sim::Propellant>());
  sim::Propellant& tank = *v.tanks.back();
  tank.owner = &v;
  tank.maxMass_kg = tank.mass_kg = 400;
  v.thrusters.push_back(std::make_unique<sim::Thruster>());
  sim::Thruster& engine = *v.thrusters.back();
  engine.owner = &v;
  engine.pos = {0, -0.3, -1};
  engine.dir = {0, 0.2, 1};
  engine.maxThrust_N = 15000;
  engine.tank = &tank;
  engine.isp0 = 3000;
  engine.ispRef = 2500;
  engine.level = 0.4;
  v.body.pos_planet = test::above(5000);
  v.body.vel_planet = {-120, 40, 60};
  v.body.att = Eigen::Quaterniond(Eigen::AngleAxisd(0.5, Vector3d(1, 1, 0).normalized()));
  v.body.angvel_vessel = {0.2, -0.1, 0.3};
}

sim::flight::BodyState glideFor(double duration_s, double dt_s) {
  test::TestWorld world;
  sim::Vessel& glider = world.add("glider");
  buildGlider(glider);
  world.run(duration_s, dt_s);
  return glider.body;
}

// The loads are held through each frame, as the simulator holds them, so the whole loop is of
// first order in the frame length, whatever the propagator's order within the frame.
TEST(WorldStep, WholeFrameLoopConvergesAsTheStepIsHalved) {
  // Air that changes along the path, a tank that drains, lift, drag, moments and Euler's
  // equations together: each coarse run's distance from a fine one halves per halving.
  constexpr double duration_s = 10, leastOrder = 0.9;
  const sim::flight::BodyState fine = glideFor(duration_s, 0.00125);
  std::vector<double> errors;
  for (double dt : {0.04, 0.02, 0.01}) {
    const sim::flight::BodyState coarse = glideFor(duration_s, dt);
    errors.push_back((coarse.pos_planet - fine.pos_planet).norm() +
                     (coarse.vel_planet - fine.vel_planet).norm() +
                     coarse.att.angularDistance(fine.att));
  }
  EXPECT_GT(test::observedOrder(errors[0], errors[1]), leastOrder)
      << errors[0] << " then " << errors[1];
  EXPECT_GT(test::observedOrder(errors[1], errors[2]), leastOrder)
      << errors[1] << " then " << errors[2];
}

// ---- Drag elements ----

// Two vessels falling side by side from 5 km, one of them with a drag element whose value
// the test writes between frames, as a module does.
struct DragPair {
  test::TestWorld world;
  sim::Vessel& plain = world.add("with element");
  sim::Vessel& reference = world.add("without");
  double drag = 0;

  explicit DragPair(bool lifting) {
    for (sim::Vessel* v : {&plain, &reference}) {
      v->body.pos_planet = test::above(5000);
      v->body.vel_planet = Vector3d(-60, 0, 30) + test::groundVelocity(world, v->body.pos_planet);
      if (!lifting) continue;
      v->airfoils.push_back(std::make_unique<sim::Airfoil>());
      v->airfoils.back()->owner = v;  // no coefficient function: the element alone acts
    }
    plain.dragElements.push_back({&drag, 10, {0, 0, 0}});
  }
  double airspeed(const sim::Vessel& v) const {
    return (v.body.vel_planet - test::groundVelocity(world, v.body.pos_planet)).norm();
  }
  double extraSpeedLoss() const { return airspeed(reference) - airspeed(plain); }
};

TEST(WorldStep, DragElementsAreReadAfreshEachStepAndOnlyOnLiftingBodies) {
  DragPair lifting(true);
  lifting.world.run(1, 0.01);
  EXPECT_EQ(lifting.extraSpeedLoss(), 0);  // a value of 0 drags nothing
  lifting.drag = 0.5;
  lifting.world.run(1, 0.01);
  EXPECT_GT(lifting.extraSpeedLoss(), 0.01);

  DragPair plain(false);
  plain.drag = 0.5;
  plain.world.run(2, 0.01);
  EXPECT_EQ(plain.extraSpeedLoss(), 0);
}

// ---- Resting on the ground ----

// Vessel y along the local vertical (planet +x); three touchdown points in a ring of 1 m,
// 0.5 m below the centre of gravity.
sim::Vessel& standingVessel(test::TestWorld& world, double emptyMass_kg) {
  sim::Vessel& v = world.add("lander");
  v.caps.emptyMass_kg = emptyMass_kg;
  sim::TouchdownPoints td;
  td.points = {VECTOR3{0, -0.5, 1}, VECTOR3{-0.866025, -0.5, -0.5}, VECTOR3{0.866025, -0.5, -0.5}};
  td.stiffness_N_per_m = 20 * emptyMass_kg;
  td.damping_N_s_per_m = 0.1 * td.stiffness_N_per_m;
  td.muLng = 0.1;
  td.muLat = 0.5;
  v.touchdown = td;
  Eigen::Matrix3d axes;
  axes << Vector3d(0, 0, 1), Vector3d(1, 0, 0), Vector3d(0, 1, 0);
  v.body.att = Eigen::Quaterniond(axes);
  v.body.pos_planet = test::above(0.5);  // the points just touch
  v.body.vel_planet = test::groundVelocity(world, v.body.pos_planet);
  return v;
}

TEST(WorldStep, VesselSagsByWeightOverStiffnessAndIsLandedAfterFiveSecondsAtRest) {
  test::TestWorld world;
  constexpr double mass_kg = 2000;
  sim::Vessel& lander = standingVessel(world, mass_kg);
  world.run(12, 0.01);

  ASSERT_EQ(world.named("touchdown").size(), 1u);
  EXPECT_EQ(world.named("touchdown")[0].t, 0.01);
  const auto landed = world.named("landed");
  ASSERT_EQ(landed.size(), 1u);
  constexpr double landingTest_s = 5, settling_s = 3;  // the sag swings out within about 1 s
  EXPECT_GE(landed[0].t, landingTest_s);
  EXPECT_LE(landed[0].t, landingTest_s + settling_s);
  EXPECT_EQ(lander.status, sim::FlightStatus::Landed);
  // Landed, it moves with the ground.
  EXPECT_TRUE(test::near(lander.body.vel_planet,
                         test::groundVelocity(world, lander.body.pos_planet), 1e-9));

  // On the equator the ground's turn takes omega^2 R off the weight.
  const double omega = sim::flight::earthSpinRate_rad_s;
  const double g = earthGM_m3_s2 / (earthRadius_m * earthRadius_m) - omega * omega * earthRadius_m;
  const double sag_m = mass_kg * g / (3 * lander.touchdown->stiffness_N_per_m);
  constexpr double swingLeft_m = 1e-6;  // five seconds of damping leave 1e-7 of the swing
  EXPECT_NEAR(0.5 - lander.altitude_m, sag_m, swingLeft_m);

  // Landed vessels stay put on the turning ground: the same planet-fixed place and height.
  const double resting_m = lander.altitude_m;
  const Vector3d fixed =
      sim::flight::earthFrameAt(world.simulation.mjd).toFixed(lander.body.pos_planet);
  world.run(1, 0.01);
  EXPECT_EQ(lander.altitude_m, resting_m);
  EXPECT_TRUE(
      test::near(sim::flight::earthFrameAt(world.simulation.mjd).toFixed(lander.body.pos_planet),
                 fixed, 1e-6));
}

// The frame that first finds contact is flown again in contact mode, its start's sink rate over
// the ground limited to 1 / dt: 100 m/s at 10 ms frames.
TEST(WorldStep, TheFirstContactLimitsTheSinkRateToOneOverTheStep) {
  test::TestWorld world;
  sim::Vessel& lander = standingVessel(world, 2000);
  lander.body.pos_planet = test::above(0.5 + 0.5);  // the points 0.5 m up
  lander.body.vel_planet += Vector3d(-150, 0, 0);   // down at 150 m/s
  world.step(0.01);
  EXPECT_EQ(world.named("touchdown").size(), 1u);
  const double down_m_s = -sim::verticalSpeed_m_s(lander);
  EXPECT_LT(down_m_s, 100.5);  // not 150: scaled to 100 m/s, then the ground's push
  EXPECT_GT(down_m_s, 80);
}

TEST(WorldStep, AThrustingVesselIsNeverLanded) {
  test::TestWorld world;
  sim::Vessel& lander = standingVessel(world, 2000);
  lander.thrusters.push_back(std::make_unique<sim::Thruster>());
  sim::Thruster& idle = *lander.thrusters.back();
  idle.owner = &lander;
  idle.dir = {0, 0, 1};
  idle.maxThrust_N = 1;
  idle.level = 0.5;
  lander.tanks.push_back(std::make_unique<sim::Propellant>());  // without a tank it would not fire
  lander.tanks.back()->owner = &lander;
  lander.tanks.back()->maxMass_kg = lander.tanks.back()->mass_kg = 100;
  idle.tank = lander.tanks.back().get();
  world.run(12, 0.01);
  EXPECT_TRUE(world.named("landed").empty());
  EXPECT_EQ(lander.status, sim::FlightStatus::Flying);
}

// ---- Propellant ----

TEST(WorldStep, BurnToEmptyGainsTheRocketEquationsSpeedThenShutsDown) {
  test::TestWorld world;
  sim::Vessel& rocket = world.add("rocket");
  rocket.body.pos_planet = {1e12, 0, 0};  // far from anything: no gravity to speak of, no air
  rocket.tanks.push_back(std::make_unique<sim::Propellant>());
  sim::Propellant& tank = *rocket.tanks.back();
  tank.owner = &rocket;
  tank.maxMass_kg = tank.mass_kg = 500;
  rocket.thrusters.push_back(std::make_unique<sim::Thruster>());
  sim::Thruster& engine = *rocket.thrusters.back();
  engine.owner = &rocket;
  engine.dir = {0, 0, 1};
  engine.maxThrust_N = 20000;
  engine.tank = &tank;
  engine.isp0 = 3000;
  engine.level = 1;
  world.run(80, 0.01);  // the tank lasts 75 s

  const double dv = 3000 * std::log(1500.0 / 1000);
  // The mass is held through each frame at its frame-start value: first order in dt / burn time.
  constexpr double firstOrder = 2e-4;
  EXPECT_TRUE(test::relativelyNear(rocket.body.vel_planet.z(), dv, firstOrder));
  EXPECT_EQ(tank.mass_kg, 0);
  EXPECT_EQ(engine.level, 0);
  const auto empty = world.named("propellant_empty");
  ASSERT_EQ(empty.size(), 1u);
  constexpr double emptyingStep_s = 0.011;  // rounding may leave a trace for one more step
  EXPECT_NEAR(empty[0].t, 75, emptyingStep_s);
  EXPECT_EQ(empty[0].index, 0);
  const auto levels = world.named("thruster_level");
  ASSERT_EQ(levels.size(), 1u);
  EXPECT_EQ(levels[0].t, empty[0].t);
  EXPECT_EQ(levels[0].value, 0);

  // A level set again on the empty tank gives nothing and drops at once.
  engine.level = 1;
  const Vector3d coasting = rocket.body.vel_planet;
  world.step(0.01);
  EXPECT_TRUE(test::near(rocket.body.vel_planet, coasting, 1e-9));
  EXPECT_EQ(engine.level, 0);
}

}  // namespace

// ---- Wind ----

// A slow faller from 2 km, as under a chute: a plain body of large cross sections, or a
// lifting body whose drag is a chute's drag element.
void buildFaller(sim::Vessel& v, bool lifting, double& chute) {
  v.caps.crossSections_m2 = {500, 500, 500};
  v.caps.cwZPos = v.caps.cwZNeg = v.caps.cwX = v.caps.cwY = 1;
  v.body.pos_planet = test::above(2000);
  if (!lifting) return;  // a plain body takes its forward coefficient whichever way it falls
  v.airfoils.push_back(std::make_unique<sim::Airfoil>());
  v.airfoils.back()->owner = &v;
  v.dragElements.push_back({&chute, 1, {0, 0, 0}});
}

TEST(WorldStep, ABodyUnderAChuteDriftsWithTheWindOnceSteady) {
  // The turning frame's Coriolis pull shifts the steady drift by about a millimetre a second.
  constexpr double east_m_s = 6, north_m_s = -4, steady_s = 30, driftTolerance_m_s = 3e-3;
  for (const bool lifting : {false, true}) {
    test::TestWorld world;
    world.simulation.wind = {east_m_s, north_m_s};
    double chute = 250;
    sim::Vessel& faller = world.add("faller");
    buildFaller(faller, lifting, chute);
    faller.body.vel_planet = test::groundVelocity(world, faller.body.pos_planet);
    world.run(steady_s, 0.01);

    // Over the turning ground, along the local east and north of Earth's axis.
    const auto earth = sim::flight::earthFrameAt(world.simulation.mjd);
    const auto horizon = sim::flight::localHorizonAt(faller.body.pos_planet, earth);
    const Vector3d vel =
        faller.body.vel_planet - sim::flight::surfaceVelocity_planet(earth, faller.body.pos_planet);
    const char* kind = lifting ? "lifting" : "plain";
    EXPECT_NEAR(vel.dot(horizon.east_planet), east_m_s, driftTolerance_m_s) << kind;
    EXPECT_NEAR(vel.dot(horizon.north_planet), north_m_s, driftTolerance_m_s) << kind;
    const double down_m_s = -vel.dot(horizon.up_planet);
    EXPECT_GT(down_m_s, 1);  // still coming down
    // The Mach readout measures the airspeed: the fall alone once the drift is steady.
    const double temperature_K = sim::flight::earthAtmosphere(faller.altitude_m, {}).temperature_K;
    EXPECT_NEAR(faller.mach * std::sqrt(1.4 * 286.91 * temperature_K), down_m_s, 1e-2);
  }
}
