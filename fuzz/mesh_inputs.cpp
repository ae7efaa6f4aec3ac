/*
 * Checks the mesh parser and writer against each other, then exercises the transforms. Text that
 * parses is written out, parsed again and written again, and both written texts must match. The
 * mesh from the first parse then takes each kind of transform in turn, so later kinds act on
 * already changed vertices. Refusal of the input ends the run quietly, while a failed check aborts
 * so that the fuzzer records it.
 */
#include "fuzz/mesh_inputs.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/records.h"
#include "sim/runtime/host_error.h"
#include "sim/runtime/mesh_file.h"
#include "sim/runtime/mesh_transform.h"

namespace fuzz {
namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "mesh input: %s\n", what);
  std::abort();
}

MESHGROUP_TRANSFORM transformOf(int kind, int group) {
  MESHGROUP_TRANSFORM t{};
  t.nmesh = 0;
  t.ngrp = group;
  if (kind == MESHGROUP_TRANSFORM::ROTATE) {
    t.P.rotparam.ref = {0.1, -0.2, 0.3};
    t.P.rotparam.axis = {0, 0.6, 0.8};
    t.P.rotparam.angle = 0.7f;
    t.transform = MESHGROUP_TRANSFORM::ROTATE;
  } else if (kind == MESHGROUP_TRANSFORM::TRANSLATE) {
    t.P.transparam.shift = {1, -2, 3};
    t.transform = MESHGROUP_TRANSFORM::TRANSLATE;
  } else {
    // One axis is flattened to zero and another mirrored, so the later bounds are taken over a
    // degenerate mesh.
    t.P.scaleparam.scale = {2, 0, -1};
    t.transform = MESHGROUP_TRANSFORM::SCALE;
  }
  return t;
}

}  // namespace

void feedMeshText(std::string_view text) {
  sim::MeshData mesh;
  try {
    mesh = sim::parseMesh(text, "fuzz.msh");
  } catch (const sim::HostError&) {
    return;
  }
  const std::string written = sim::formatMesh(mesh);
  sim::MeshData again;
  try {
    again = sim::parseMesh(written, "written.msh");
  } catch (const sim::HostError&) {
    fail("the written text does not read back");
  }
  if (sim::formatMesh(again) != written) fail("the written text reads back to another mesh");

  const int groups = static_cast<int>(mesh.groups.size());
  for (int kind :
       {MESHGROUP_TRANSFORM::ROTATE, MESHGROUP_TRANSFORM::TRANSLATE, MESHGROUP_TRANSFORM::SCALE}) {
    if (!sim::applyTransform(mesh, transformOf(kind, -1))) fail("a whole-mesh transform failed");
    // Group indices start at 0, so an index equal to the count is one past the end: with 3 groups,
    // 3 must be refused and 2 accepted.
    if (sim::applyTransform(mesh, transformOf(kind, groups))) fail("a missing group was turned");
    if (groups > 0 && !sim::applyTransform(mesh, transformOf(kind, groups - 1)))
      fail("a group transform failed");
  }
  (void)sim::boundsOf(mesh);
}

}  // namespace fuzz
