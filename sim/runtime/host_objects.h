// What stands behind each host handle: the runtime's record of a vessel's attachments,
// tanks, engines, streams, airfoils, meshes and visuals. A handle is a pointer to one of
// these, converted to the handle's tag type and back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/handles.h"
#include "host/records.h"
#include "host/vector3.h"
#include "sim/runtime/mesh_file.h"

struct HostObject {};
struct HostMesh {};
struct HostVisual {};
struct HostAttachment {};
struct HostThruster {};
struct HostPropellant {};
struct HostAirfoil {};
struct HostParticleStream {};
struct HostSurface {};
struct HostFile {
  virtual ~HostFile() = default;
};

namespace sim {

class Vessel;

// A mesh template: one per distinct name and mesh folder, for the life of the process, as
// read from its file. A name whose file is missing, unreadable or without groups has none:
// its handle is null.
struct Mesh : HostMesh {
  std::string name;  // as first asked for
  int serial = 0;
  std::string file;  // the file it was read from
  MeshData data;
};

struct Attachment : HostAttachment {
  Vessel* owner = nullptr;
  int serial = 0;
  bool toParent = false;  // true: this vessel's point for hanging on a parent
  VECTOR3 pos{}, dir{}, rot{};
  std::string id;
  bool loose = false;
  // For a child attachment (toParent false): the child hanging on it. For a to-parent
  // attachment: the parent's attachment it hangs on. Null when empty.
  Vessel* child = nullptr;
  Attachment* mate = nullptr;
};

struct Propellant : HostPropellant {
  Vessel* owner = nullptr;
  int serial = 0;
  double maxMass_kg = 0;
  double mass_kg = 0;
  double efficiency = 1;
};

struct ParticleStream : HostParticleStream {
  int serial = 0;
  bool hasSpec = false;
  PARTICLESTREAMSPEC spec{};  // the host's copy
};

struct Thruster : HostThruster {
  Vessel* owner = nullptr;
  int serial = 0;
  VECTOR3 pos{};  // vessel frame, m
  VECTOR3 dir{};
  double maxThrust_N = 0;
  Propellant* tank = nullptr;
  double isp0 = 0, ispRef = 0, pRef_Pa = 101.4e3;
  double level = 0;
  std::vector<ParticleStream*> streams;
};

struct Airfoil : HostAirfoil {
  Vessel* owner = nullptr;
  int serial = 0;
  AIRFOIL_ORIENTATION align = LIFT_VERTICAL;
  VECTOR3 ref{};  // vessel frame, m
  AirfoilCoeffFunc coefficients = nullptr;
  double chord_m = 0, area_m2 = 0, aspectRatio = 0;
};

// A drag element whose value the host reads through the module's address at every use.
struct DragElement {
  const double* drag = nullptr;
  double factor = 0;
  VECTOR3 ref{};  // vessel frame, m
};

// One of a vessel's mesh slots. A slot that AddMesh filled with a null handle is in use and
// shows nothing.
struct MeshSlot {
  bool used = false;     // false: free for the next AddMesh
  Mesh* mesh = nullptr;  // null: nothing to show
  bool hasOffset = false;
  VECTOR3 offset{};  // vessel frame, m: where the mesh's origin sits
};

// A visual's own copy of the mesh in one of its vessel's slots: the file's geometry as
// MeshgroupTransform has turned it so far, in the mesh's frame (add the slot's offset for the
// vessel frame). Only the current geometry is kept. A free slot, or one that shows nothing,
// has no mesh and no groups. `revision` is new each time the copy is made or a turn moves its
// vertices, and stays while nothing does: a reader that saw one revision knows the geometry
// it saw is still the current one without comparing a vertex.
struct MeshCopy {
  const Mesh* mesh = nullptr;
  MeshData geometry;
  std::uint64_t revision = 0;
};

struct Visual : HostVisual {
  Vessel* owner = nullptr;
  int serial = 0;
  std::vector<MeshCopy> meshes;  // by slot index of the owner
};

template <class Object, class Tag>
Object* fromHandle(Tag* handle) {
  return static_cast<Object*>(handle);
}

}  // namespace sim
