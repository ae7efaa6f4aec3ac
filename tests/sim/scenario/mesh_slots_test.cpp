// The host's mesh templates and a vessel's mesh slots, as a scenario load fills them: one
// template per name for the process, the first free slot for each mesh added, and a freed
// slot taken again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/oapi.h"
#include "host/vessel.h"
#include "sim/runtime/vessel_record.h"

namespace {

// A vessel record driven through the host's VESSEL operations, with no module behind it.
struct BareVessel {
  sim::Vessel record;
  VESSEL iface{record.handle()};

  // The template name in each slot, "" for a free one, "(null)" for a null handle's.
  std::vector<std::string> slots() const {
    std::vector<std::string> names;
    for (const sim::MeshSlot& slot : record.meshes)
      names.push_back(!slot.used ? "" : slot.mesh ? slot.mesh->name : "(null)");
    return names;
  }
};

TEST(MeshTemplates, OneHandlePerNameForTheProcess) {
  const MESHHANDLE first = oapiLoadMeshGlobal("Nerova/capsule");
  EXPECT_EQ(oapiLoadMeshGlobal("Nerova/capsule"), first);
  EXPECT_NE(oapiLoadMeshGlobal("Nerova/door"), first);
  EXPECT_NE(oapiLoadMeshGlobal("/no/such/file.msh"), nullptr) << "a name is not opened";
}

TEST(MeshSlots, AddTakesTheFirstFreeSlotAndDelFreesIt) {
  BareVessel v;
  EXPECT_EQ(v.iface.AddMesh(oapiLoadMeshGlobal("a")), 0u);
  EXPECT_EQ(v.iface.AddMesh(oapiLoadMeshGlobal("b")), 1u);
  EXPECT_EQ(v.iface.AddMesh(oapiLoadMeshGlobal("c")), 2u);
  EXPECT_TRUE(v.iface.DelMesh(1));
  EXPECT_EQ(v.slots(), (std::vector<std::string>{"a", "", "c"}));
  EXPECT_EQ(v.iface.AddMesh("d"), 1u) << "the freed slot is taken again";
  EXPECT_EQ(v.iface.AddMesh("e"), 3u);
  EXPECT_EQ(v.slots(), (std::vector<std::string>{"a", "d", "c", "e"}));
}

TEST(MeshSlots, DelOfAFreeOrMissingSlotIsRefusedAndChangesNothing) {
  BareVessel v;
  v.iface.AddMesh("a");
  v.iface.AddMesh("b");
  ASSERT_TRUE(v.iface.DelMesh(0));
  EXPECT_FALSE(v.iface.DelMesh(0)) << "already free";
  EXPECT_FALSE(v.iface.DelMesh(2)) << "past the last slot";
  EXPECT_FALSE(v.iface.DelMesh(static_cast<UINT>(-1))) << "index -1 as the host receives it";
  EXPECT_EQ(v.slots(), (std::vector<std::string>{"", "b"}));
}

// A mesh the host could not load comes as a null handle, which takes a slot of its own: the
// index is real, the next mesh goes after it, and DelMesh frees it.
TEST(MeshSlots, NullHandleTakesASlotThatShowsNothing) {
  BareVessel v;
  v.iface.AddMesh("a");
  EXPECT_EQ(v.iface.AddMesh(static_cast<MESHHANDLE>(nullptr)), 1u);
  EXPECT_EQ(v.iface.AddMesh("b"), 2u);
  EXPECT_EQ(v.slots(), (std::vector<std::string>{"a", "(null)", "b"}));
  EXPECT_TRUE(v.iface.DelMesh(1));
  EXPECT_EQ(v.slots(), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_FALSE(v.iface.DelMesh(1)) << "already free";
}

TEST(MeshSlots, OffsetIsKeptWithTheSlot) {
  BareVessel v;
  const VECTOR3 offset{0, 0.4, 0.9};
  v.iface.AddMesh("body");
  v.iface.AddMesh("door", &offset);
  ASSERT_EQ(v.record.meshes.size(), 2u);
  EXPECT_FALSE(v.record.meshes[0].hasOffset);
  ASSERT_TRUE(v.record.meshes[1].hasOffset);
  EXPECT_EQ(v.record.meshes[1].offset.z, 0.9);
}

}  // namespace
