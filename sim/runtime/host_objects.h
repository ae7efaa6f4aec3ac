// What stands behind each host handle: the runtime's record of a vessel's attachments,
// tanks, engines, streams, airfoils, meshes and visuals. A handle is a pointer to one of
// these, converted to the handle's tag type and back.
#pragma once

#include <string>
#include <vector>

#include "host/handles.h"
#include "host/records.h"
#include "host/vector3.h"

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

// A mesh template: one per distinct name, for the life of the process.
struct Mesh : HostMesh {
  std::string name;
  int serial = 0;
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

struct MeshSlot {
  bool used = false;     // taken by AddMesh, until DelMesh frees it
  Mesh* mesh = nullptr;  // null in a used slot: a mesh the host could not load, shown as nothing
  bool hasOffset = false;
  VECTOR3 offset{};
  std::vector<MESHGROUP_TRANSFORM> transforms;  // applied through a visual, in order
};

struct Visual : HostVisual {
  Vessel* owner = nullptr;
  int serial = 0;
};

template <class Object, class Tag>
Object* fromHandle(Tag* handle) {
  return static_cast<Object*>(handle);
}

}  // namespace sim
