/*
 * Checks the calls the capsule plug-in makes to the simulated host while a vessel is being
 * created. The fixture creates capsules through the built module, callsOf picks one vessel's calls
 * out of the shared log, and expectCalls compares them in order with the list classCapsCalls
 * builds from the reference design. Handles are expected by serial number, so the list depends on
 * how many capsules the simulation already holds. A second capsule is also compared with the
 * first, and the later tests look past the log at the host's objects and at the fields of the
 * plug-in's own object.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "capsule/capsule_vessel.h"
#include "sim/runtime/simulation.h"
#include "tests/capsule/design_reference.h"
#include "tests/support/addon_paths.h"
#include "tests/support/vector_match.h"

namespace {

// Field by field: a copied record need not carry its padding bytes along.
bool sameStreamSpec(const PARTICLESTREAMSPEC& a, const PARTICLESTREAMSPEC& b) {
  // A member missing from this chain would go uncompared, so a field added to the record needs a
  // term here. Numbers compare with ==, so a NaN makes two records differ, while 0.0 and -0.0
  // count as equal.
  return a.flags == b.flags && a.srcsize == b.srcsize && a.srcrate == b.srcrate && a.v0 == b.v0 &&
         a.srcspread == b.srcspread && a.lifetime == b.lifetime && a.growthrate == b.growthrate &&
         a.atmslowdown == b.atmslowdown && a.ltype == b.ltype && a.levelmap == b.levelmap &&
         a.lmin == b.lmin && a.lmax == b.lmax && a.atmsmap == b.atmsmap && a.amin == b.amin &&
         a.amax == b.amax && a.tex == b.tex;
}

using capsule::CapsuleVessel;
using sim::CallArg;

namespace design = test::design;
using design::vesselFrame;

// pos + dir * |pos| with dir = -pos * (1 / |pos|): the reciprocal and two products round
// three times, each by at most 1.1e-16 relative, on components below 1 m.
constexpr double lineOfThrustTolerance_m = 1e-15;
// 0.1 - 0.8 against the double nearest -0.7: the two literals, the subtraction and -0.7 itself
// each round by at most 5.6e-17.
constexpr double touchdownHeightTolerance_m = 2e-16;

std::string describe(const CallArg& a) {
  std::ostringstream out;
  // Seventeen significant digits tell any two different doubles apart. With the default six, a
  // mismatch in the last bit would print the same text for both sides.
  out.precision(17);
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        // The tests must be `if constexpr`: the branches for other types are discarded, so members
        // such as v.x are compiled just for the alternative that has them. Flags, integers,
        // numbers and text reach the final else, where a flag prints as 1 or 0.
        if constexpr (std::is_same_v<T, sim::NullArg>)
          out << "null";
        else if constexpr (std::is_same_v<T, VECTOR3>)
          out << "(" << v.x << ", " << v.y << ", " << v.z << ")";
        else if constexpr (std::is_same_v<T, sim::HandleArg>)
          out << v.kind << " #" << v.serial;
        else if constexpr (std::is_same_v<T, sim::FieldArg>)
          out << "field @" << v.address << " = " << v.value;
        else if constexpr (std::is_same_v<T, sim::FunctionArg>)
          out << "function";
        else if constexpr (std::is_same_v<T, sim::StreamSpecArg>)
          out << "stream spec @" << v.address;
        else if constexpr (std::is_same_v<T, sim::TransformArg>)
          out << "transform";
        else
          out << v;
      },
      a);
  return out.str();
}

// Equality of the plain alternatives (null, flag, integer, number, text, handle); false for the
// records, which each comparison below treats in its own way.
template <class T>
constexpr bool isPlain = std::is_same_v<T, sim::NullArg> || std::is_same_v<T, bool> ||
                         std::is_same_v<T, std::int64_t> || std::is_same_v<T, double> ||
                         std::is_same_v<T, std::string> || std::is_same_v<T, sim::HandleArg>;

bool plainEqual(const CallArg& a, const CallArg& b) {
  auto equal = [&](const auto& x) {
    using T = std::decay_t<decltype(x)>;
    // The choice depends on the type alone, so a record compares unequal even to itself here and
    // has to be handled by the caller before it gets this far.
    if constexpr (isPlain<T>)
      return std::get<T>(b) == x;
    else
      return false;
  };
  // The index test has to come first: std::get in the lambda throws when b holds another
  // alternative, and && skips the visit in that case.
  return a.index() == b.index() && std::visit(equal, a);
}

// Whether the host received `want`, to the last bit: positions and directions as the design
// arithmetic gives them, and every value the capsule passes unchanged; a field or stream record
// must be passed by the capsule's own address; a null expected function stands for any function.
::testing::AssertionResult received(const CallArg& got, const CallArg& want) {
  // The alternative itself must match, so an integer 2 does not pass for an expected 2.0. This
  // also keeps every std::get on `got` below from throwing.
  if (got.index() != want.index())
    return ::testing::AssertionFailure() << "got " << describe(got) << ", want " << describe(want);
  if (const auto* v = std::get_if<VECTOR3>(&want)) return test::near(std::get<VECTOR3>(got), *v, 0);
  bool same = false;
  if (const auto* f = std::get_if<sim::FieldArg>(&want)) {
    const auto& g = std::get<sim::FieldArg>(got);
    // The address ties the argument to this capsule's own field, and the value shows what the log
    // recorded for it; either one alone could match by accident.
    same = g.address == f->address && g.value == f->value;
  } else if (const auto* s = std::get_if<sim::StreamSpecArg>(&want)) {
    const auto& g = std::get<sim::StreamSpecArg>(got);
    same = g.address == s->address && sameStreamSpec(g.value, s->value);
  } else if (const auto* fn = std::get_if<sim::FunctionArg>(&want)) {
    // A null function from the capsule fails even when the expected entry leaves the function
    // open.
    same = std::get<sim::FunctionArg>(got).function != nullptr &&
           (fn->function == nullptr || fn->function == std::get<sim::FunctionArg>(got).function);
  } else {
    same = plainEqual(got, want);
  }
  if (same) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got " << describe(got) << ", want " << describe(want);
}

// The default result is null, so entries for calls that return nothing leave it out, and the
// logged result must then be null as well.
struct ExpectedCall {
  std::string op;
  std::vector<CallArg> args;
  CallArg result = sim::NullArg{};
};

sim::HandleArg handle(std::string_view kind, int serial) {
  return sim::HandleArg{kind, serial};
}

// What the n-th capsule of a fresh simulation (n = 0, 1, ...) hands the host, step by step.
std::vector<ExpectedCall> classCapsCalls(const CapsuleVessel& c, int n) {
  // Serials count per kind across the whole simulation, and each capsule takes two attachments,
  // one propellant, four thrusters, four streams and one airfoil. For n = 1 the attachments are
  // therefore 2 and 3, the propellant is 1 and the thrusters are 4 to 7. This holds as long as
  // nothing else in the simulation creates such objects first.
  std::vector<ExpectedCall> calls = {
      {"SetSize", {1.2}},
      {"SetEmptyMass", {2800.0}},
      {"SetCrossSections", {_V(2.9, 2.9, 3.0)}},
      {"SetPMI", {_V(0.73, 0.73, 0.42)}},
      {"SetCW", {0.0, 0.0, 0.0, 0.0}},
      {"SetRotDrag", {_V(0.7, 0.7, 0.3)}},
      {"SetSurfaceFrictionCoeff", {2.0, 2.0}},
      {"SetTouchdownPoints",
       {vesselFrame(design::touchdownPoints[0]), vesselFrame(design::touchdownPoints[1]),
        vesselFrame(design::touchdownPoints[2])}},
      {"CreateAttachment",
       {false, vesselFrame(design::shieldAttachPoint), design::shieldAttachDir,
        design::shieldAttachRot, std::string("ReentryShield"), false},
       handle("attachment", 2 * n)},
      {"CreateAttachment",
       {false, vesselFrame(design::hatchPoint), design::doorAttachDir, design::doorAttachRot,
        std::string("ShuteDoor"), false},
       handle("attachment", 2 * n + 1)},
      {"CreatePropellantResource", {25.76, -1.0, 1.0}, handle("propellant", n)},
  };
  // All four thrusters come before the first exhaust stream. The log is compared in order, so
  // merging this loop with the next would change what is expected.
  for (int k = 0; k < 4; ++k)
    calls.push_back({"CreateThruster",
                     {vesselFrame(design::thrusterPosition(k)), design::thrusterDirection(k),
                      41867.0, handle("propellant", n), 2600.0, 0.0, 101400.0},
                     handle("thruster", 4 * n + k)});
  // The expected record is read from the capsule itself, so this checks that the host was given
  // the capsule's current record, not which numbers are in it.
  for (int k = 0; k < 4; ++k)
    calls.push_back(
        {"AddExhaustStream",
         {handle("thruster", 4 * n + k), sim::StreamSpecArg{&c.exhaustSpec, c.exhaustSpec}},
         handle("stream", 4 * n + k)});
  // The lift orientation is an enumerator, and the explicit 64-bit integer selects the alternative
  // in which the log holds integers.
  calls.push_back({"CreateAirfoil2",
                   {std::int64_t{LIFT_VERTICAL}, vesselFrame(design::airfoilReference),
                    sim::FunctionArg{}, 3.5, 3.0, 1.0},
                   handle("airfoil", n)});
  // The starting drag is written out as 0.1 rather than read from the field, so a changed initial
  // value shows up as a failure.
  calls.push_back({"CreateVariableDragElement",
                   {sim::FieldArg{&c.brakeChuteDrag, 0.1}, 14.0, vesselFrame(design::hatchPoint)}});
  calls.push_back(
      {"CreateVariableDragElement",
       {sim::FieldArg{&c.mainChuteDrag, 0.1}, 1000.0, vesselFrame(design::mainChuteMeshOffset)}});
  return calls;
}

void expectCalls(const std::vector<sim::Call>& got, const std::vector<ExpectedCall>& want) {
  // The sizes must agree before the loop indexes both lists. A failed ASSERT leaves this function
  // but not the calling test, which carries on with its next statement.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("call " + std::to_string(i + 1) + " " + want[i].op);
    EXPECT_EQ(got[i].op, want[i].op);
    // A wrong argument count ends the comparison here, so the calls after it are not checked in
    // that run.
    ASSERT_EQ(got[i].args.size(), want[i].args.size());
    for (std::size_t j = 0; j < want[i].args.size(); ++j)
      EXPECT_TRUE(received(got[i].args[j], want[i].args[j])) << "argument " << j + 1;
    EXPECT_TRUE(received(got[i].result, want[i].result)) << "result";
  }
}

// Each test gets a new fixture and with it a new simulation, which is why the first capsule a test
// creates can be expected with serials starting at 0.
class ClassCaps : public ::testing::Test {
 protected:
  sim::Simulation simulation{test::modulesDir()};
  // Declared after `simulation` because members are initialised in declaration order and this
  // reference is obtained from it.
  sim::Module& module = simulation.module("nerova_capsule");

  sim::Vessel& create(const std::string& name) {
    return simulation.createVessel(name, "NerovaCapsule", module);
  }
  // The plug-in's own object: its fields are read here, none of its code is called.
  static CapsuleVessel& capsuleOf(const sim::Vessel& v) {
    // The cast is valid just for vessels created from this module, and it needs the test build and
    // the plug-in to agree on the layout of CapsuleVessel.
    return *static_cast<CapsuleVessel*>(v.iface);
  }
  std::vector<sim::Call> callsOf(const sim::Vessel& v) {
    std::vector<sim::Call> calls;
    // The log is shared by all vessels. Filtering by id keeps the order of the calls, and the
    // copies stay usable if the log grows later.
    for (const sim::Call& call : simulation.calls().calls())
      if (call.vessel == v.id) calls.push_back(call);
    return calls;
  }
};

TEST_F(ClassCaps, TheHostReceivesTheClassTableInOrder) {
  sim::Vessel& v = create("first");
  expectCalls(callsOf(v), classCapsCalls(capsuleOf(v), 0));
}

// Bit for bit the same, apart from handles (the same kinds) and the addresses of the
// capsule's own fields and stream record.
::testing::AssertionResult sameApartFromIdentity(const CallArg& a, const CallArg& b) {
  bool same = a.index() == b.index();
  if (same) {
    // Serials differ between two capsules, for instance attachment 0 against attachment 2, so
    // handles are compared by kind. Vectors below are compared by bytes, which also tells 0.0 from
    // -0.0.
    if (const auto* h = std::get_if<sim::HandleArg>(&a))
      same = h->kind == std::get<sim::HandleArg>(b).kind;
    else if (const auto* f = std::get_if<sim::FieldArg>(&a))
      same = f->value == std::get<sim::FieldArg>(b).value;
    else if (const auto* s = std::get_if<sim::StreamSpecArg>(&a))
      same = sameStreamSpec(s->value, std::get<sim::StreamSpecArg>(b).value);
    else if (const auto* v = std::get_if<VECTOR3>(&a))
      same = std::memcmp(v, &std::get<VECTOR3>(b), sizeof *v) == 0;
    else if (const auto* fn = std::get_if<sim::FunctionArg>(&a))
      same = fn->function == std::get<sim::FunctionArg>(b).function;
    else
      same = plainEqual(a, b);
  }
  if (same) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << describe(a) << " vs " << describe(b);
}

TEST_F(ClassCaps, ASecondCapsuleHandsOverTheSameValues) {
  sim::Vessel& first = create("first");
  sim::Vessel& second = create("second");
  const std::vector<sim::Call> a = callsOf(first), b = callsOf(second);
  // The first capsule still exists, so the second is number 1 and its serials continue from there.
  expectCalls(b, classCapsCalls(capsuleOf(second), 1));
  ASSERT_EQ(a.size(), b.size());
  // The expected list accepts any airfoil function; comparing the two logs directly also requires
  // both capsules to pass the same one, and would reveal shared design values that changed between
  // the two creations.
  for (std::size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE("call " + std::to_string(i + 1) + " " + a[i].op);
    ASSERT_EQ(a[i].args.size(), b[i].args.size());
    for (std::size_t j = 0; j < a[i].args.size(); ++j)
      EXPECT_TRUE(sameApartFromIdentity(a[i].args[j], b[i].args[j])) << "argument " << j + 1;
    EXPECT_TRUE(sameApartFromIdentity(a[i].result, b[i].result)) << "result";
  }
}

TEST_F(ClassCaps, EnginesThrustThroughTheOriginAndTheCapsuleStandsOnItsBase) {
  const sim::Vessel& v = create("first");
  ASSERT_EQ(v.thrusters.size(), 4u);
  // A unit direction from the engine to the origin, scaled by the engine's distance, cancels its
  // position: (0.6, 0, -0.8) has length 1 and direction (-0.6, 0, 0.8), and the sum is zero. A
  // direction pointing outwards would give twice the position instead.
  for (const auto& thruster : v.thrusters)
    EXPECT_TRUE(test::near(thruster->pos + thruster->dir * length(thruster->pos), _V(0, 0, 0),
                           lineOfThrustTolerance_m))
        << "engine " << thruster->serial;
  ASSERT_TRUE(v.touchdown.has_value());
  // Equal heights put the three points in one plane square to the z axis, so the capsule stands
  // upright on them.
  for (const VECTOR3& point : v.touchdown->points)
    EXPECT_NEAR(point.z, -0.7, touchdownHeightTolerance_m);
}

TEST_F(ClassCaps, ChuteDragElementsAreRegisteredWithTheStartingValue) {
  const sim::Vessel& v = create("first");
  const CapsuleVessel& c = capsuleOf(v);
  ASSERT_EQ(v.dragElements.size(), 2u);
  // The host keeps a pointer to the capsule's field, so comparing addresses shows that a later
  // change of the field reaches the drag element.
  EXPECT_EQ(v.dragElements[0].drag, &c.brakeChuteDrag);
  EXPECT_EQ(v.dragElements[1].drag, &c.mainChuteDrag);
  for (const sim::DragElement& element : v.dragElements) EXPECT_EQ(*element.drag, 0.1);
}

// The host's record holds every object with its state, and the capsule holds exactly the
// handles the host returned.
TEST_F(ClassCaps, HostAndCapsuleHoldTheCreatedObjects) {
  const sim::Vessel& v = create("first");
  const CapsuleVessel& c = capsuleOf(v);

  ASSERT_TRUE(v.touchdown.has_value());
  // The friction coefficients are set by a separate call ahead of the touchdown points, and both
  // must end up in the same touchdown record.
  EXPECT_EQ(v.touchdown->muLng, 2);
  EXPECT_EQ(v.touchdown->muLat, 2);

  ASSERT_EQ(v.attachments.size(), 2u);
  // A handle is the address of the host's object, so comparing pointers shows that the shield and
  // door handles were not swapped.
  EXPECT_EQ(c.attachShield, v.attachments[0].get());
  EXPECT_EQ(c.attachDoor, v.attachments[1].get());
  EXPECT_EQ(v.attachments[0]->id, "ReentryShield");
  EXPECT_EQ(v.attachments[1]->id, "ShuteDoor");
  for (const auto& att : v.attachments) EXPECT_FALSE(att->toParent) << att->id;
  EXPECT_TRUE(test::near(v.attachments[1]->dir, design::doorAttachDir, 0));
  EXPECT_TRUE(test::near(v.attachments[1]->rot, design::doorAttachRot, 0));

  ASSERT_EQ(v.tanks.size(), 1u);
  EXPECT_EQ(c.propellant, v.tanks[0].get());
  EXPECT_EQ(v.tanks[0]->mass_kg, 25.76) << "created with mass -1: full";

  ASSERT_EQ(v.thrusters.size(), 4u);
  for (int k = 0; k < 4; ++k) {
    const sim::Thruster& thruster = *v.thrusters[k];
    EXPECT_EQ(c.landingThrusters[k], &thruster);
    EXPECT_EQ(thruster.tank, v.tanks[0].get());
    // The capsule keeps its own copy of every engine direction, which must match the host's to the
    // last bit.
    EXPECT_EQ(std::memcmp(&c.thrusterDirections[k], &thruster.dir, sizeof(VECTOR3)), 0);
    ASSERT_EQ(thruster.streams.size(), 1u);
    EXPECT_TRUE(sameStreamSpec(thruster.streams[0]->spec, c.exhaustSpec));
  }

  ASSERT_EQ(v.airfoils.size(), 1u);
  EXPECT_EQ(c.airfoil, v.airfoils[0].get());
  // Starting from zero, an output the function failed to write would miss the expected lift or
  // drag. The moment is passed because the call needs it and is not checked.
  double lift = 0, moment = 0, drag = 0;
  // The angle of attack is given in radians, here 155 degrees. Calling through the host's airfoil
  // identifies the function by its results, since the call log comparison accepts any non-null
  // one.
  v.airfoils[0]->coefficients(155 * 3.14159265358979 / 180, 0.5, 1e6, &lift, &moment, &drag);
  EXPECT_NEAR(lift, 0.255, 1e-15) << "the airfoil's function is the capsule's table";
  EXPECT_NEAR(drag, 1.2, 1e-15);
}

}  // namespace
