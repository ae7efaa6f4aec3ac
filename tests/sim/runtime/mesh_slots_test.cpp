// A vessel's mesh slots and each visual's own copy of its meshes: the first free slot for
// each mesh added (a null handle too), a freed slot taken again, and MeshgroupTransform
// turning one visual's copy only, from the file's pose, and giving it a new revision.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "host/oapi.h"
#include "host/vessel.h"
#include "sim/runtime/simulation.h"
#include "sim/runtime/vessel_record.h"
#include "tests/support/scratch_files.h"
#include "tests/support/vector_match.h"

namespace {

constexpr double turnTolerance = 1e-7;  // the record carries the angle as a float

// Group 0: a triangle with a normal on each vertex; group 1: one point at (0, 0, 2).
constexpr char twoGroups[] =
    "MSHX1\nGROUPS 2\nLABEL Turned\nGEOM 3 1\n1 0 0 0 0 1\n0 1 0 0 0 1\n0 0 1 0 0 1\n0 1 2\n"
    "LABEL Still\nGEOM 1 0\n0 0 2\n";

// A vessel record driven through the host's VESSEL operations, with no module behind it, in
// a simulation whose add-on tree holds the meshes a, b, c, d, e and two.
class MeshSlots : public ::testing::Test {
 protected:
  MeshSlots() {
    std::filesystem::create_directories(tree.path() / "Modules");
    std::filesystem::create_directories(tree.path() / "Meshes");
    for (const char* name : {"a", "b", "c", "d", "e"})
      test::writeFile(tree.path() / "Meshes" / (std::string(name) + ".msh"), twoGroups);
    test::writeFile(tree.path() / "Meshes/two.msh", twoGroups);
  }
  ~MeshSlots() override {
    for (sim::Visual* visual : std::vector<sim::Visual*>(record.visuals))
      simulation.destroyVisual(record, visual);
  }

  template <class F>
  decltype(auto) host(F&& f) {
    return simulation.dispatch(&record, std::forward<F>(f));
  }
  UINT add(const char* name, const VECTOR3* offset = nullptr) {
    return host([&] { return iface.AddMesh(name, offset); });
  }
  bool del(UINT index) {
    return host([&] { return iface.DelMesh(index); });
  }
  bool turn(VISHANDLE visual, int slot, int group, double angle_rad) {
    MESHGROUP_TRANSFORM t{};
    t.P.rotparam.ref = {0, 0, 1};
    t.P.rotparam.axis = {0, 0, 1};
    t.P.rotparam.angle = static_cast<float>(angle_rad);
    t.nmesh = slot;
    t.ngrp = group;
    t.transform = MESHGROUP_TRANSFORM::ROTATE;
    return host([&] { return iface.MeshgroupTransform(visual, t); });
  }
  // The template name in each slot, "" for a free one, "(none)" for a null handle.
  std::vector<std::string> slots() const {
    std::vector<std::string> names;
    for (const sim::MeshSlot& slot : record.meshes)
      names.push_back(!slot.used ? "" : slot.mesh ? slot.mesh->name : "(none)");
    return names;
  }
  static std::uint64_t revision(VISHANDLE visual, int slot) {
    return sim::fromHandle<sim::Visual>(visual)->meshes[slot].revision;
  }
  static const VECTOR3& vertex(VISHANDLE visual, int slot, int group, int index) {
    return sim::fromHandle<sim::Visual>(visual)
        ->meshes[slot]
        .geometry.groups[group]
        .vertices[index]
        .pos;
  }

  test::ScratchDir tree;
  sim::Simulation simulation{tree.path() / "Modules"};
  sim::Vessel record;
  VESSEL iface{record.handle()};
};

TEST_F(MeshSlots, AddTakesTheFirstFreeSlotAndANullHandleTakesOneToo) {
  EXPECT_EQ(add("a"), 0u);
  EXPECT_EQ(add("missing"), 1u);
  EXPECT_EQ(add("c"), 2u);
  EXPECT_EQ(slots(), (std::vector<std::string>{"a", "(none)", "c"}));
  EXPECT_TRUE(del(1)) << "a slot showing nothing is deleted like any other";
  EXPECT_EQ(slots(), (std::vector<std::string>{"a", "", "c"}));
  EXPECT_EQ(add("d"), 1u) << "the freed slot is taken again";
  EXPECT_EQ(add("e"), 3u);
  EXPECT_EQ(slots(), (std::vector<std::string>{"a", "d", "c", "e"}));
}

TEST_F(MeshSlots, DelOfAFreeOrMissingSlotIsRefusedAndChangesNothing) {
  add("a");
  add("b");
  ASSERT_TRUE(del(0));
  EXPECT_FALSE(del(0)) << "already free";
  EXPECT_FALSE(del(2)) << "past the last slot";
  EXPECT_FALSE(del(static_cast<UINT>(-1))) << "index -1 as the host receives it";
  EXPECT_EQ(slots(), (std::vector<std::string>{"", "b"}));
}

TEST_F(MeshSlots, OffsetIsKeptWithTheSlot) {
  const VECTOR3 offset{0, 0.4, 0.9};
  add("a");
  add("b", &offset);
  ASSERT_EQ(record.meshes.size(), 2u);
  EXPECT_FALSE(record.meshes[0].hasOffset);
  ASSERT_TRUE(record.meshes[1].hasOffset);
  EXPECT_EQ(record.meshes[1].offset.z, 0.9);
}

TEST_F(MeshSlots, TurnMovesOnlyThatVisualsCopyAndAFreshVisualStartsFromTheFile) {
  const VISHANDLE first = simulation.createVisual(record);
  const VISHANDLE second = simulation.createVisual(record);
  add("two");
  const double quarter = std::numbers::pi / 2;
  const std::uint64_t untouched = revision(second, 0);

  ASSERT_TRUE(turn(first, 0, 0, quarter));  // +x toward +y, about the line x = y = 0
  EXPECT_TRUE(test::near(vertex(first, 0, 0, 0), {0, 1, 0}, turnTolerance));
  const sim::MeshGroup& turned = sim::fromHandle<sim::Visual>(first)->meshes[0].geometry.groups[0];
  EXPECT_TRUE(test::near(turned.vertices[0].normal, {0, 0, 1}, turnTolerance));
  EXPECT_TRUE(test::near(vertex(first, 0, 1, 0), {0, 0, 2}, 0)) << "another group";
  EXPECT_TRUE(test::near(vertex(second, 0, 0, 0), {1, 0, 0}, 0)) << "another visual";

  ASSERT_TRUE(turn(first, 0, -1, quarter));  // every group, on top of the first turn
  EXPECT_TRUE(test::near(vertex(first, 0, 0, 0), {-1, 0, 0}, turnTolerance));
  const VECTOR3 before = vertex(first, 0, 0, 0);
  const std::uint64_t turnedRevision = revision(first, 0);
  EXPECT_NE(turnedRevision, untouched);
  for (int i = 0; i < 1000; ++i) turn(first, 0, -1, 0);  // a turn by 0 changes no bit
  EXPECT_TRUE(test::near(vertex(first, 0, 0, 0), before, 0));
  EXPECT_EQ(revision(first, 0), turnedRevision) << "nothing moved, so nothing to look at again";
  EXPECT_EQ(revision(second, 0), untouched) << "another visual's copy";

  const VISHANDLE fresh = simulation.createVisual(record);
  EXPECT_TRUE(test::near(vertex(fresh, 0, 0, 0), {1, 0, 0}, 0));
  const std::uint64_t revisions[] = {untouched, turnedRevision, revision(fresh, 0)};
  ASSERT_TRUE(del(0));
  add("two");  // the same mesh again, from the file's pose
  for (const std::uint64_t seen : revisions)
    EXPECT_NE(revision(first, 0), seen) << "a copy made again is never taken for one seen";
}

TEST_F(MeshSlots, TurnOfNoMeshOrNoGroupOrAnotherVesselsVisualIsRefused) {
  const VISHANDLE own = simulation.createVisual(record);
  sim::Vessel other;
  const VISHANDLE foreign = simulation.createVisual(other);
  add("two");
  add("missing");
  EXPECT_FALSE(turn(own, 1, -1, 1)) << "a slot showing nothing";
  EXPECT_FALSE(turn(own, 2, -1, 1)) << "past the last slot";
  EXPECT_FALSE(turn(own, -1, -1, 1));
  EXPECT_FALSE(turn(own, 0, 2, 1)) << "past the last group";
  EXPECT_FALSE(turn(foreign, 0, -1, 1));
  EXPECT_TRUE(test::near(vertex(own, 0, 0, 0), {1, 0, 0}, 0));
  ASSERT_TRUE(del(0));
  EXPECT_FALSE(turn(own, 0, -1, 1)) << "a deleted mesh";
  simulation.destroyVisual(other, foreign);
}

}  // namespace
