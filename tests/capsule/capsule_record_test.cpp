/*
 * Builds capsule records directly in pattern-filled memory and checks the values their constructor
 * leaves, the order of their fields and the geometry they are designed from. The helpers split the
 * construction check: plain fields are compared as numbers, vectors and packed records byte by
 * byte, and the exhaust stream through a table of offsets. The fixture fills the shared design
 * table once before the tests, which then only read it. The last test combines the parts: it sets
 * up one capsule, overwrites its fields, then builds a second and expects it to be unaffected,
 * with the design table still byte for byte the same.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "capsule/capsule_vessel.h"
#include "capsule/design_points.h"
#include "sim/runtime/simulation.h"
#include "sim/runtime/vessel_record.h"
#include "tests/support/vector_match.h"

namespace {

using capsule::CapsuleVessel;

// pi is taken as 3.14159265358979, so a design angle of t degrees is off by t/180 * 3.2e-15 rad,
// at most 6e-15 rad at 330 degrees; on radii up to 1 m that moves a point by less than 6e-15 m,
// and the sine, cosine and frame subtraction add a few roundings of 1.1e-16 each.
constexpr double designTolerance_m = 1e-14;
// The length of a unit vector built from correctly rounded sines and cosines.
constexpr double unitLengthTolerance = 1e-15;
// doorAttachDir . doorAttachRot = sin 70 (sin^2 45 - cos^2 45) in exact arithmetic. With the
// truncated pi, 45 degrees falls 7.9e-16 rad short of a quarter turn, so the product is
// -sin 70 sin(1.6e-15) = -1.5e-15 before rounding (-1.6e-15 after): a 1e-15 bound cannot hold
// for the design formulas; 2e-15 leaves room for the rounding and no more.
constexpr double truncatedPiPerpendicularity = 2e-15;

class CapsuleRecord : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, not before each one, so a test that wrote to the
  // table would pass its changes on to those after it.
  static void SetUpTestSuite() { capsule::initDesignPoints(); }
};

// A capsule built into memory filled with a pattern, so that a field or a byte the constructor
// leaves unset shows up.
class PatternedCapsule {
 public:
  // The fill has to come before the placement new, because construction gives the members their
  // values in these same bytes. An integer field the constructor forgot would then read 0xA5A5A5A5
  // instead of a zero that happened to be there.
  explicit PatternedCapsule(OBJHANDLE handle) {
    std::memset(storage_, 0xA5, sizeof storage_);
    capsule_ = new (storage_) CapsuleVessel(handle, 1);
  }
  // Placement new allocated nothing, so the destructor is called by hand and nothing is deleted;
  // the bytes go with this object.
  ~PatternedCapsule() { capsule_->~CapsuleVessel(); }
  CapsuleVessel& operator*() { return *capsule_; }
  CapsuleVessel* operator->() { return capsule_; }

 private:
  // A plain byte array may start at any address; the alignas makes it a valid place for the
  // capsule's doubles and pointers.
  alignas(CapsuleVessel) unsigned char storage_[sizeof(CapsuleVessel)];
  CapsuleVessel* capsule_;
};

// The exhaust stream's named values, in the record's order; every other byte must be zero.
enum class Kind { Word, Double, Pointer };
// One named value at its byte offset in the record. The expected value is held as a double
// whatever the kind; for a pointer 0 stands for null and 1 for anything else, as readField returns
// it.
struct SpecField {
  const char* name;
  std::size_t offset;
  Kind kind;
  double expected;
};
const SpecField exhaustFields[] = {
    {"flags", offsetof(PARTICLESTREAMSPEC, flags), Kind::Word, 0},
    {"srcsize", offsetof(PARTICLESTREAMSPEC, srcsize), Kind::Double, 0.15},
    {"srcrate", offsetof(PARTICLESTREAMSPEC, srcrate), Kind::Double, 1000},
    {"v0", offsetof(PARTICLESTREAMSPEC, v0), Kind::Double, 10},
    {"srcspread", offsetof(PARTICLESTREAMSPEC, srcspread), Kind::Double, 0.01},
    {"lifetime", offsetof(PARTICLESTREAMSPEC, lifetime), Kind::Double, 0.1},
    {"growthrate", offsetof(PARTICLESTREAMSPEC, growthrate), Kind::Double, 5},
    {"atmslowdown", offsetof(PARTICLESTREAMSPEC, atmslowdown), Kind::Double, 0.1},
    {"ltype", offsetof(PARTICLESTREAMSPEC, ltype), Kind::Word, 1},
    {"levelmap", offsetof(PARTICLESTREAMSPEC, levelmap), Kind::Word, 4},
    {"lmin", offsetof(PARTICLESTREAMSPEC, lmin), Kind::Double, 0},
    {"lmax", offsetof(PARTICLESTREAMSPEC, lmax), Kind::Double, 0.5},
    {"atmsmap", offsetof(PARTICLESTREAMSPEC, atmsmap), Kind::Word, 1},
    {"amin", offsetof(PARTICLESTREAMSPEC, amin), Kind::Double, 0},
    {"amax", offsetof(PARTICLESTREAMSPEC, amax), Kind::Double, 0.5},
    {"tex", offsetof(PARTICLESTREAMSPEC, tex), Kind::Pointer, 0},
};

// The width has to match what readField reads for the same kind: expectExhaustSpec clears this
// many bytes after the comparison, and a width too small would leave part of a named value behind
// to be reported as a stray byte.
std::size_t sizeOf(Kind kind) {
  return kind == Kind::Word ? sizeof(std::uint32_t)
                            : (kind == Kind::Double ? sizeof(double) : sizeof(void*));
}

// Copies the value out with memcpy, since `at` points into a byte buffer where a double need not
// be aligned. A 32-bit word fits a double exactly, so comparing words as doubles loses nothing.
double readField(const unsigned char* at, Kind kind) {
  if (kind == Kind::Double) {
    double value;
    std::memcpy(&value, at, sizeof value);
    return value;
  }
  if (kind == Kind::Word) {
    std::uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
  }
  void* value;
  std::memcpy(&value, at, sizeof value);
  return value == nullptr ? 0 : 1;
}

// Works on a copy and blanks each named value once it is compared, so that the record stays as it
// was and what remains must be zero. For example srcsize is read as 0.15, then its 8 bytes are
// cleared; a padding byte still holding the 0xA5 fill survives to the second loop and is reported
// by its index.
void expectExhaustSpec(const PARTICLESTREAMSPEC& spec) {
  unsigned char bytes[sizeof spec];
  std::memcpy(bytes, &spec, sizeof spec);
  for (const SpecField& f : exhaustFields) {
    EXPECT_EQ(readField(bytes + f.offset, f.kind), f.expected) << "exhaustSpec." << f.name;
    std::memset(bytes + f.offset, 0, sizeOf(f.kind));
  }
  for (std::size_t i = 0; i < sizeof bytes; ++i)
    EXPECT_EQ(bytes[i], 0) << "exhaustSpec byte " << i << " is neither a named value nor zero";
}

// Stricter than comparing the members with 0: padding bytes count too, and a double of -0.0 fails
// because its sign bit is set.
bool allZero(const void* object, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(object);
  for (std::size_t i = 0; i < size; ++i)
    if (bytes[i] != 0) return false;
  return true;
}

// Holds only between construction and clbkSetClassCaps: the drag factors are 0 here, but 0.1 once
// that callback has run. Three of the plain numbers do not start at 0: the two chute mesh indices
// at -1 and `separated` at 1.
void expectConstructionValues(const CapsuleVessel& c) {
  const void* handles[] = {c.visual,
                           c.meshTemplates[0],
                           c.meshTemplates[1],
                           c.meshTemplates[2],
                           c.meshTemplates[3],
                           c.attachShield,
                           c.attachDoor,
                           c.landingThrusters[0],
                           c.landingThrusters[1],
                           c.landingThrusters[2],
                           c.landingThrusters[3],
                           c.propellant,
                           c.airfoil};
  for (const void* handle : handles) EXPECT_EQ(handle, nullptr);

  // One table of doubles serves integer and floating-point fields alike, so a failure can print
  // the field's name. The integers are cast explicitly because brace initialisation rejects a
  // narrowing from a non-constant int to double.
  const struct {
    const char* name;
    double value, expected;
  } numbers[] = {
      {"visualActive", double(c.visualActive), 0},
      {"meshCount", double(c.meshCount), 0},
      {"doorJettisoned", double(c.doorJettisoned), 0},
      {"brakeChuteDeployed", double(c.brakeChuteDeployed), 0},
      {"brakeChuteReleased", double(c.brakeChuteReleased), 0},
      {"brakeChuteMeshIndex", double(c.brakeChuteMeshIndex), -1},
      {"mainChuteDeployed", double(c.mainChuteDeployed), 0},
      {"mainChuteReleased", double(c.mainChuteReleased), 0},
      {"mainChuteMeshIndex", double(c.mainChuteMeshIndex), -1},
      {"separated", double(c.separated), 1},
      {"brakeChuteDrag", c.brakeChuteDrag, 0},
      {"mainChuteDrag", c.mainChuteDrag, 0},
      {"brakeChutePhi", c.brakeChutePhi, 0},
      {"brakeChutePsi", c.brakeChutePsi, 0},
      {"mainChutePhi", c.mainChutePhi, 0},
      {"mainChutePsi", c.mainChutePsi, 0},
      {"brakeCanopyShownPhi", c.brakeCanopyShownPhi, 0},
      {"mainCanopyShownPhi", c.mainCanopyShownPhi, 0},
  };
  for (const auto& n : numbers) EXPECT_EQ(n.value, n.expected) << n.name;

  // Only the terminator at the front is checked, which makes each name an empty string; the
  // characters behind it may still hold the fill pattern.
  for (const auto& name : c.meshNames) EXPECT_EQ(name[0], '\0');
  EXPECT_TRUE(allZero(&c.canopyTransform, sizeof c.canopyTransform)) << "canopyTransform";
  EXPECT_TRUE(allZero(c.thrusterDirections, sizeof c.thrusterDirections)) << "thrusterDirections";
  EXPECT_TRUE(allZero(&c.brakeChuteAxis, sizeof c.brakeChuteAxis)) << "brakeChuteAxis";
  EXPECT_TRUE(allZero(&c.mainChuteAxis, sizeof c.mainChuteAxis)) << "mainChuteAxis";
  expectExhaustSpec(c.exhaustSpec);
}

// Writes something other than its construction value into every field.
void scribble(CapsuleVessel& c) {
  // Static, so that the address stays valid after the function returns. The handles cast from it
  // are only good for being non-null: they do not point at objects of their own kind and must not
  // be handed to a host call.
  static HostVisual someVisual;
  c.visual = &someVisual;
  for (auto& mesh : c.meshTemplates) mesh = reinterpret_cast<MESHHANDLE>(&someVisual);
  c.attachShield = c.attachDoor = reinterpret_cast<ATTACHMENTHANDLE>(&someVisual);
  for (auto& thruster : c.landingThrusters)
    thruster = reinterpret_cast<THRUSTER_HANDLE>(&someVisual);
  c.propellant = reinterpret_cast<PROPELLANT_HANDLE>(&someVisual);
  c.airfoil = reinterpret_cast<AIRFOILHANDLE>(&someVisual);
  std::memset(&c.exhaustSpec, 0x3C, sizeof c.exhaustSpec);
  std::memset(&c.canopyTransform, 0x3C, sizeof c.canopyTransform);
  for (auto& name : c.meshNames) std::strcpy(name, "scribbled");
  // 7 differs from each construction value in use (0, 1 and -1), so a field that carried over into
  // another capsule would be noticed.
  c.visualActive = c.meshCount = c.doorJettisoned = 7;
  c.brakeChuteDeployed = c.brakeChuteReleased = c.brakeChuteMeshIndex = 7;
  c.mainChuteDeployed = c.mainChuteReleased = c.mainChuteMeshIndex = 7;
  c.separated = 7;
  c.brakeChuteDrag = c.mainChuteDrag = 7;
  c.brakeChutePhi = c.brakeChutePsi = c.mainChutePhi = c.mainChutePsi = 7;
  for (auto& d : c.thrusterDirections) d = _V(7, 7, 7);
  c.brakeChuteAxis = c.mainChuteAxis = _V(7, 7, 7);
  c.brakeCanopyShownPhi = c.mainCanopyShownPhi = 7;
}

TEST_F(CapsuleRecord, ConstructionSetsEveryFieldAndPassesTheHandleOn) {
  // Declared before the capsule and therefore destroyed after it, so the handle the capsule was
  // given outlives it.
  sim::Vessel host;
  PatternedCapsule c(host.handle());
  expectConstructionValues(*c);
  EXPECT_EQ(c->GetHandle(), host.handle());
  EXPECT_EQ(c->Version(), 1);
}

TEST_F(CapsuleRecord, FieldsLieInDeclarationOrder) {
  sim::Vessel host;
  PatternedCapsule c(host.handle());
  // Addresses of whole members, arrays included, listed by hand: a field added to the record is
  // covered only once it is entered here at its place.
  const void* fields[] = {&c->visual,
                          &c->meshTemplates,
                          &c->attachShield,
                          &c->attachDoor,
                          &c->landingThrusters,
                          &c->propellant,
                          &c->exhaustSpec,
                          &c->airfoil,
                          &c->canopyTransform,
                          &c->meshNames,
                          &c->visualActive,
                          &c->meshCount,
                          &c->doorJettisoned,
                          &c->brakeChuteDeployed,
                          &c->brakeChuteReleased,
                          &c->brakeChuteMeshIndex,
                          &c->mainChuteDeployed,
                          &c->mainChuteReleased,
                          &c->mainChuteMeshIndex,
                          &c->separated,
                          &c->brakeChuteDrag,
                          &c->mainChuteDrag,
                          &c->brakeChutePhi,
                          &c->brakeChutePsi,
                          &c->mainChutePhi,
                          &c->mainChutePsi,
                          &c->thrusterDirections,
                          &c->brakeChuteAxis,
                          &c->mainChuteAxis,
                          &c->brakeCanopyShownPhi,
                          &c->mainCanopyShownPhi};
  // Comparing neighbours is enough, as the order carries over from pair to pair. The gaps between
  // fields are not checked, so padding or a field absent from the list goes unnoticed.
  for (std::size_t i = 1; i < std::size(fields); ++i)
    EXPECT_LT(fields[i - 1], fields[i]) << "field " << i << " is out of declaration order";
}

TEST_F(CapsuleRecord, DesignPointsInTheVesselFrame) {
  const capsule::DesignPoints& dp = capsule::designPoints;
  const double cos30 = 0.8660254037844387;
  const double rim_m = 0.649519052838329;  // 0.75 cos 30
  // The expected values are written out as numbers so that they do not repeat the code under test.
  // The touchdown points lie on a circle of radius 1 about (0, 0.4) and the thrusters on one of
  // radius 0.75: 0.75 sin 30 = 0.375 gives their y values 0.4 + 0.375 = 0.775 and 0.4 - 0.375 =
  // 0.025.
  const struct {
    const char* name;
    VECTOR3 designPoint, expected_vessel;
  } points[] = {
      {"touchdownPoint1", dp.touchdownPoint1, _V(0, -0.6, -0.7)},
      {"touchdownPoint2", dp.touchdownPoint2, _V(-cos30, 0.9, -0.7)},
      {"touchdownPoint3", dp.touchdownPoint3, _V(cos30, 0.9, -0.7)},
      {"shieldAttachPoint", dp.shieldAttachPoint, _V(0, 0.4, -0.8)},
      {"hatchPoint", dp.hatchPoint, _V(-0.467, 0.862, 0.496)},
      {"thrusterPositions[0]", dp.thrusterPositions[0], _V(rim_m, 0.775, -0.619)},
      {"thrusterPositions[1]", dp.thrusterPositions[1], _V(-rim_m, 0.775, -0.619)},
      {"thrusterPositions[2]", dp.thrusterPositions[2], _V(-rim_m, 0.025, -0.619)},
      {"thrusterPositions[3]", dp.thrusterPositions[3], _V(rim_m, 0.025, -0.619)},
      {"airfoilReference", dp.airfoilReference, _V(0, 0.4, 0.9)},
      {"doorMeshOffset", dp.doorMeshOffset, _V(0, 0.4, 0.9)},
      {"mainChuteMeshOffset", dp.mainChuteMeshOffset, _V(0, 0.4, 1.0)},
      {"brakeChuteMeshOffset", dp.brakeChuteMeshOffset, _V(-0.467, 0.862, 0.496)},
  };
  for (const auto& p : points)
    EXPECT_TRUE(
        test::near(capsule::toVesselFrame(p.designPoint), p.expected_vessel, designTolerance_m))
        << p.name;

  const double sin70cos45 = 0.6644630243886747, cos70 = 0.3420201433256688;
  const double cos45 = 0.7071067811865476;
  // Directions are compared as stored, without toVesselFrame: moving the origin shifts points but
  // leaves directions alone.
  const struct {
    const char* name;
    VECTOR3 direction, expected;
  } directions[] = {
      {"shieldAttachDir", dp.shieldAttachDir, _V(0, 0, -1)},
      {"shieldAttachRot", dp.shieldAttachRot, _V(1, 0, 0)},
      {"doorAttachDir", dp.doorAttachDir, _V(-sin70cos45, sin70cos45, cos70)},
      {"doorAttachRot", dp.doorAttachRot, _V(cos45, cos45, 0)},
  };
  for (const auto& d : directions)
    EXPECT_TRUE(test::near(d.direction, d.expected, designTolerance_m)) << d.name;
}

// Tighter than the component check above, where each component may be off by 1e-14 and the length
// could drift by about as much.
TEST_F(CapsuleRecord, DoorAttachmentDirectionIsAUnitVectorPerpendicularToItsRotation) {
  const capsule::DesignPoints& dp = capsule::designPoints;
  EXPECT_NEAR(length(dp.doorAttachDir), 1.0, unitLengthTolerance);
  EXPECT_NEAR(length(dp.doorAttachRot), 1.0, unitLengthTolerance);
  EXPECT_NEAR(dotp(dp.doorAttachDir, dp.doorAttachRot), 0.0, truncatedPiPerpendicularity);
}

// Two capsules in one process: whatever the first holds or does, the second starts from the
// construction values, describes itself with the same geometry and owns its own objects, and
// the shared design table is never written.
TEST_F(CapsuleRecord, TwoCapsulesShareTheDesignTableAndNothingElse) {
  // Taken before either capsule exists, so that a write by a constructor shows up as well as one
  // by clbkSetClassCaps. The comparison at the end is over raw bytes.
  std::vector<unsigned char> tableBefore(sizeof(capsule::DesignPoints));
  std::memcpy(tableBefore.data(), &capsule::designPoints, tableBefore.size());

  sim::Simulation simulation;
  sim::Vessel firstHost, secondHost;
  PatternedCapsule first(firstHost.handle());
  simulation.dispatch(&firstHost, [&] { first->clbkSetClassCaps(nullptr); });
  // Copied out now because scribble overwrites both the directions and the shield handle, which
  // the second capsule is compared with later.
  VECTOR3 firstDirections[4];
  std::memcpy(firstDirections, first->thrusterDirections, sizeof firstDirections);
  const ATTACHMENTHANDLE firstShield = first->attachShield;
  scribble(*first);

  // Built only after the first has been set up and overwritten, so that anything the two shared
  // outside their own records would already be altered.
  PatternedCapsule second(secondHost.handle());
  // Has to come before the second's clbkSetClassCaps, which changes some of these values, the drag
  // factors among them.
  expectConstructionValues(*second);
  simulation.dispatch(&secondHost, [&] { second->clbkSetClassCaps(nullptr); });

  EXPECT_EQ(std::memcmp(second->thrusterDirections, firstDirections, sizeof firstDirections), 0);
  EXPECT_NE(second->attachShield, firstShield);
  // An assertion that stops the test, since the next lines index both elements. Each element holds
  // a pointer to a drag field, not a number: had it pointed into the first capsule, the second's
  // host would read the scribbled 7 instead of 0.1.
  ASSERT_EQ(secondHost.dragElements.size(), 2u);
  EXPECT_EQ(secondHost.dragElements[0].drag, &second->brakeChuteDrag);
  EXPECT_EQ(secondHost.dragElements[1].drag, &second->mainChuteDrag);
  EXPECT_EQ(second->brakeChuteDrag, 0.1);
  EXPECT_EQ(second->mainChuteDrag, 0.1);
  // The stream's values are the same after clbkSetClassCaps as after construction, the null
  // texture included.
  expectExhaustSpec(second->exhaustSpec);
  EXPECT_EQ(std::memcmp(tableBefore.data(), &capsule::designPoints, tableBefore.size()), 0)
      << "the design table was written";
}

}  // namespace
