// The host's VESSEL operations: each keeps its effect in the vessel's record and enters itself
// in the call log.
#include "host/oapi.h"
#include "host/vessel.h"
#include "sim/flight/sun_angles.h"
#include "sim/runtime/attachments.h"
#include "sim/runtime/call_recorder.h"
#include "sim/runtime/host_state_lines.h"
#include "sim/runtime/simulation.h"
#include "sim/runtime/vessel_record.h"
#include "sim/runtime/visual_meshes.h"

namespace sim {
namespace {

constexpr double defaultEmptyMass_kg = 1000;
constexpr double stiffnessPerKg = 20;             // N/m per kg of empty mass
// Used instead of the per-kg value as long as the mass says nothing about the real vessel.
constexpr double defaultStiffness_N_per_m = 1e6;  // while the empty mass is the default
constexpr double dampingPerStiffness = 0.1;       // s

Vessel& self(OBJHANDLE handle) {
  return Vessel::of(handle);
}

int nextSerial(HandleKind kind) {
  Simulation* simulation = currentContext().simulation;
  // Without a current simulation there is no counter, and the serial is 0.
  return simulation != nullptr ? simulation->nextSerial(kind) : 0;
}

// Creates an object in one of the vessel's lists and returns it as the type used for its handle.
// The list holds unique_ptrs, so the object stays at its address when the vector grows and the
// handle given to the module remains good.
template <class Object, class Owned>
Object* adopt(std::vector<std::unique_ptr<Owned>>& list, HandleKind kind, Vessel& owner) {
  auto object = std::make_unique<Owned>();
  object->owner = &owner;
  object->serial = nextSerial(kind);
  Object* raw = object.get();
  list.push_back(std::move(object));
  return raw;
}

// The object behind a handle, when it belongs to `owner`; null otherwise.
template <class Object, class Tag>
Object* owned(Tag* handle, const Vessel& owner) {
  // A handle made by another vessel gives null just like a null handle, so callers have one case
  // to check before they act.
  Object* object = fromHandle<Object>(handle);
  return object != nullptr && object->owner == &owner ? object : nullptr;
}

void emit(HostEvent event) {
  // Outside a simulation the event is dropped.
  if (Simulation* simulation = currentContext().simulation) simulation->emit(event);
}

int thrusterIndex(const Vessel& v, const Thruster& thruster) {
  // The index is the position in the vessel's own list, which is the order of creation. The search
  // is linear, which is affordable because it runs only when a level really changes.
  for (std::size_t i = 0; i < v.thrusters.size(); ++i)
    if (v.thrusters[i].get() == &thruster) return static_cast<int>(i);
  return -1;
}

// The level change of a thruster, announced; rare next to the calls that change nothing.
[[gnu::noinline]] void announceLevel(Vessel& v, const Thruster& thruster, double level) {
  emit({.kind = "thruster_level",
        .vessel = &v,
        .text = {},
        .other = nullptr,
        .value = level,
        .index = thrusterIndex(v, thruster)});
}

// Releases the child on `att` and announces it.
[[gnu::noinline]] void detach(Vessel& v, Attachment& att, double vel) {
  // Read before the release, so that the event can name the child whatever releaseChild does to
  // the attachment.
  Vessel* child = att.child;
  const Simulation* simulation = currentContext().simulation;
  // Inside an open frame the shift is minus the Earth's orbital velocity times the frame's length:
  // with openFrame_s at 0.02 it is -0.02 times that velocity. Outside a frame, or without a
  // simulation, it is zero.
  const Eigen::Vector3d earthShift_planet =
      simulation != nullptr && simulation->openFrame_s > 0
          ? Eigen::Vector3d(-flight::earthOrbitalVelocity_planet(simulation->mjd) *
                            simulation->openFrame_s)
          : Eigen::Vector3d::Zero();
  releaseChild(v, att, vel, earthShift_planet);
  // Sent after the release, so a listener finds the vessels already separated.
  emit({.kind = "detach", .vessel = &v, .text = att.id, .other = child});
}

// Keeps a missing offset distinct in the log from an offset of zero.
CallArg offsetArg(const VECTOR3* ofs) {
  return ofs == nullptr ? CallArg{NullArg{}} : CallArg{*ofs};
}

}  // namespace
}  // namespace sim

using sim::arg;
using sim::record;

VESSEL::VESSEL(OBJHANDLE hVessel, int fmodel)
    : hVessel_(hVessel), flightModel_(fmodel), version_(0) {}

OBJHANDLE VESSEL::GetHandle() const {
  return hVessel_;
}
int VESSEL::Version() const {
  return version_;
}

// The setters can be const because they change the vessel's record, reached through the handle,
// and not this object. The record outlasts each call and is what the rest of the host reads.
void VESSEL::SetSize(double size) const {
  sim::self(hVessel_).caps.size_m = size;
  record(sim::self(hVessel_).id, "SetSize", {arg(size)});
}

// Call this before SetTouchdownPoints, which derives its stiffness from the mass set at that
// moment; a later change of mass does not update points that already exist.
void VESSEL::SetEmptyMass(double m) const {
  sim::self(hVessel_).caps.emptyMass_kg = m;
  record(sim::self(hVessel_).id, "SetEmptyMass", {arg(m)});
}

void VESSEL::SetCrossSections(const VECTOR3& cs) const {
  sim::self(hVessel_).caps.crossSections_m2 = cs;
  record(sim::self(hVessel_).id, "SetCrossSections", {arg(cs)});
}

void VESSEL::SetPMI(const VECTOR3& pmi) const {
  sim::self(hVessel_).caps.pmi_m2 = pmi;
  record(sim::self(hVessel_).id, "SetPMI", {arg(pmi)});
}

void VESSEL::SetCW(double cw_z_pos, double cw_z_neg, double cw_x, double cw_y) const {
  sim::ClassCaps& caps = sim::self(hVessel_).caps;
  caps.cwZPos = cw_z_pos;
  caps.cwZNeg = cw_z_neg;
  caps.cwX = cw_x;
  caps.cwY = cw_y;
  record(sim::self(hVessel_).id, "SetCW", {arg(cw_z_pos), arg(cw_z_neg), arg(cw_x), arg(cw_y)});
}

void VESSEL::SetRotDrag(const VECTOR3& rd) const {
  sim::self(hVessel_).caps.rotDrag = rd;
  record(sim::self(hVessel_).id, "SetRotDrag", {arg(rd)});
}

// The coefficients are kept in caps as well as in existing touchdown points, so this call and
// SetTouchdownPoints give the same friction in either order.
void VESSEL::SetSurfaceFrictionCoeff(double mu_lng, double mu_lat) const {
  sim::Vessel& v = sim::self(hVessel_);
  v.caps.muLng = mu_lng;
  v.caps.muLat = mu_lat;
  if (v.touchdown) {  // the points take the new coefficients too
    v.touchdown->muLng = mu_lng;
    v.touchdown->muLat = mu_lat;
  }
  record(v.id, "SetSurfaceFrictionCoeff", {arg(mu_lng), arg(mu_lat)});
}

void VESSEL::SetTouchdownPoints(const VECTOR3& pt1, const VECTOR3& pt2, const VECTOR3& pt3) const {
  sim::Vessel& v = sim::self(hVessel_);
  sim::TouchdownPoints td;
  td.points = {pt1, pt2, pt3};
  // An empty mass of 2000 kg gives a stiffness of 40000 N/m and, on the next statement, a damping
  // of 4000 N s/m. With the default mass the values are 1e6 and 1e5.
  td.stiffness_N_per_m = v.caps.emptyMass_kg == sim::defaultEmptyMass_kg
                             ? sim::defaultStiffness_N_per_m
                             : sim::stiffnessPerKg * v.caps.emptyMass_kg;
  td.damping_N_s_per_m = sim::dampingPerStiffness * td.stiffness_N_per_m;
  td.muLng = v.caps.muLng;
  td.muLat = v.caps.muLat;
  // Replaces the earlier points as a whole, including stiffness and damping derived from an older
  // mass.
  v.touchdown = td;
  // This happens on each call while landed, even when the points are the same as before.
  if (v.status == sim::FlightStatus::Landed) v.takeOffRequested = true;  // counts as a force
  record(v.id, "SetTouchdownPoints", {arg(pt1), arg(pt2), arg(pt3)});
}

ATTACHMENTHANDLE VESSEL::CreateAttachment(bool toparent, const VECTOR3& pos, const VECTOR3& dir,
                                          const VECTOR3& rot, const char* id, bool loose) const {
  sim::Vessel& v = sim::self(hVessel_);
  auto* att = sim::adopt<sim::Attachment>(v.attachments, sim::HandleKind::Attachment, v);
  att->toParent = toparent;
  att->pos = pos;
  att->dir = dir;
  att->rot = rot;
  // A null id is stored as an empty string, while the log entry is made from the pointer as
  // passed.
  att->id = id != nullptr ? id : "";
  att->loose = loose;
  record(v.id, "CreateAttachment",
         {arg(toparent), arg(pos), arg(dir), arg(rot), arg(id), arg(loose)}, arg(att));
  return att;
}

PROPELLANT_HANDLE VESSEL::CreatePropellantResource(double maxmass, double mass,
                                                   double efficiency) const {
  sim::Vessel& v = sim::self(hVessel_);
  auto* tank = sim::adopt<sim::Propellant>(v.tanks, sim::HandleKind::Propellant, v);
  tank->maxMass_kg = maxmass;
  // Any negative mass means full: maxmass 500 with mass -1 starts at 500 kg, whereas mass 0 starts
  // empty.
  tank->mass_kg = mass < 0 ? maxmass : mass;  // -1: starts full
  tank->efficiency = efficiency;
  record(v.id, "CreatePropellantResource", {arg(maxmass), arg(mass), arg(efficiency)}, arg(tank));
  return tank;
}

THRUSTER_HANDLE VESSEL::CreateThruster(const VECTOR3& pos, const VECTOR3& dir, double maxth0,
                                       PROPELLANT_HANDLE hp, double isp0, double isp_ref,
                                       double p_ref) const {
  sim::Vessel& v = sim::self(hVessel_);
  auto* th = sim::adopt<sim::Thruster>(v.thrusters, sim::HandleKind::Thruster, v);
  th->pos = pos;
  th->dir = dir;
  th->maxThrust_N = maxth0;
  // A null handle or a tank of another vessel leaves the thruster without a tank. Such a thruster
  // never counts as starved in SetThrusterLevel. The log entry below still names the handle that
  // was passed.
  th->tank = sim::owned<sim::Propellant>(hp, v);
  th->isp0 = isp0;
  th->ispRef = isp_ref;
  th->pRef_Pa = p_ref;
  record(v.id, "CreateThruster",
         {arg(pos), arg(dir), arg(maxth0), arg(sim::fromHandle<sim::Propellant>(hp)), arg(isp0),
          arg(isp_ref), arg(p_ref)},
         arg(th));
  return th;
}

// The vessel's list owns the stream, and the thruster only gets a plain pointer to it. If th is
// null or belongs to another vessel, the stream is still created, logged and returned, but no
// thruster refers to it.
PSTREAM_HANDLE VESSEL::AddExhaustStream(THRUSTER_HANDLE th, const PARTICLESTREAMSPEC* pss) const {
  sim::Vessel& v = sim::self(hVessel_);
  auto stream = std::make_unique<sim::ParticleStream>();
  stream->serial = sim::nextSerial(sim::HandleKind::Stream);
  stream->hasSpec = pss != nullptr;
  // The structure is copied, so the caller's own may go out of scope after the call.
  if (pss != nullptr) stream->spec = *pss;
  sim::ParticleStream* raw = stream.get();
  v.streams.push_back(std::move(stream));
  if (sim::Thruster* thruster = sim::owned<sim::Thruster>(th, v)) thruster->streams.push_back(raw);
  sim::CallArg specArg = sim::NullArg{};
  if (pss != nullptr) specArg = sim::StreamSpecArg{pss, *pss};
  record(v.id, "AddExhaustStream", {arg(sim::fromHandle<sim::Thruster>(th)), specArg}, arg(raw));
  return raw;
}

AIRFOILHANDLE VESSEL::CreateAirfoil2(AIRFOIL_ORIENTATION align, const VECTOR3& ref,
                                     AirfoilCoeffFunc cf, double c, double S, double A) const {
  sim::Vessel& v = sim::self(hVessel_);
  auto* airfoil = sim::adopt<sim::Airfoil>(v.airfoils, sim::HandleKind::Airfoil, v);
  airfoil->align = align;
  airfoil->ref = ref;
  // Kept as a function pointer, so the code behind it must stay loaded as long as the airfoil is
  // in use. The simulation's destructor respects this by destroying vessels before it lets go of
  // modules.
  airfoil->coefficients = cf;
  airfoil->chord_m = c;
  airfoil->area_m2 = S;
  airfoil->aspectRatio = A;
  record(v.id, "CreateAirfoil2",
         {arg(static_cast<int>(align)), arg(ref), sim::FunctionArg{cf}, arg(c), arg(S), arg(A)},
         arg(airfoil));
  return airfoil;
}

void VESSEL::CreateVariableDragElement(const double* drag, double factor,
                                       const VECTOR3& ref) const {
  sim::Vessel& v = sim::self(hVessel_);
  // The pointer is stored, not the value, so the module's variable must stay alive as long as the
  // element can be read. This way the module can vary the drag without another call.
  v.dragElements.push_back(sim::DragElement{drag, factor, ref});
  sim::CallArg dragArg = sim::NullArg{};
  // The log entry also takes the value the variable has at this moment; a null pointer is not
  // followed.
  if (drag != nullptr) dragArg = sim::FieldArg{drag, *drag};
  record(v.id, "CreateVariableDragElement", {dragArg, arg(factor), arg(ref)});
}

UINT VESSEL::AddMesh(MESHHANDLE hMesh, const VECTOR3* ofs) const {
  sim::Vessel& v = sim::self(hVessel_);
  sim::MeshSlot slot;
  slot.used = true;  // a null handle takes its slot too, showing nothing
  slot.mesh = sim::fromHandle<sim::Mesh>(hMesh);
  slot.hasOffset = ofs != nullptr;
  if (ofs != nullptr) slot.offset = *ofs;
  // The lowest free slot is taken. With slots 0 to 2 filled, DelMesh(1) makes the next mesh go to
  // 1 and the one after it to 3.
  UINT index = 0;
  while (index < v.meshes.size() && v.meshes[index].used) ++index;
  if (index == v.meshes.size())
    v.meshes.push_back(slot);
  else
    v.meshes[index] = slot;
  // Visuals that exist already have meshes of their own, so the new slot has to be brought into
  // them too.
  sim::copySlotIntoVisuals(v, index);
  sim::emit({.kind = "mesh_added",
             .vessel = &v,
             .text = slot.mesh ? slot.mesh->name : "",
             .value = static_cast<double>(index)});
  record(v.id, "AddMesh", {arg(sim::fromHandle<sim::Mesh>(hMesh)), sim::offsetArg(ofs)},
         arg(index));
  return index;
}

UINT VESSEL::AddMesh(const char* meshname, const VECTOR3* ofs) const {
  // Goes through the other overload, so slot choice, event and log entry are the same. If loading
  // gives a null handle, a slot is taken all the same.
  return AddMesh(oapiLoadMeshGlobal(meshname), ofs);
}

// retain_anim is only logged and has no effect on the record.
bool VESSEL::DelMesh(UINT idx, bool retain_anim) const {
  sim::Vessel& v = sim::self(hVessel_);
  // An index past the end or a slot already emptied changes nothing and returns false.
  const bool present = idx < v.meshes.size() && v.meshes[idx].used;
  if (present) {
    const sim::Mesh* mesh = v.meshes[idx].mesh;
    // Sent while the slot still holds its mesh, unlike the event of AddMesh, which follows the
    // change.
    sim::emit({.kind = "mesh_removed",
               .vessel = &v,
               .text = mesh ? mesh->name : "",
               .value = static_cast<double>(idx)});
    // The slot is emptied, not erased from the vector, so the indices the module holds for later
    // meshes stay right.
    v.meshes[idx] = sim::MeshSlot{};
    sim::dropSlotFromVisuals(v, idx);
  }
  record(v.id, "DelMesh", {arg(idx), arg(retain_anim)}, arg(present));
  return present;
}

// Turns the mesh in one visual only; the vessel's mesh slots and its other visuals are not passed
// on. The result is false if the visual is not this vessel's or turnVisualMesh refuses the
// transform.
bool VESSEL::MeshgroupTransform(VISHANDLE vis, const MESHGROUP_TRANSFORM& mt) const {
  sim::Vessel& v = sim::self(hVessel_);
  sim::Visual* visual = sim::owned<sim::Visual>(vis, v);
  const bool applied = visual != nullptr && sim::turnVisualMesh(*visual, mt);
  // The arguments are built inside the lambda, so with logging off a frequent call costs only this
  // test. The getters and SetThrusterLevel below do the same.
  if (sim::logging())
    sim::recordOutOfLine([&v, vis, &mt, applied] {
      record(v.id, "MeshgroupTransform",
             {arg(sim::fromHandle<sim::Visual>(vis)), sim::TransformArg{&mt, mt}}, arg(applied));
    });
  return applied;
}

double VESSEL::GetAltitude() const {
  const sim::Vessel& v = sim::self(hVessel_);
  if (sim::logging())
    sim::recordOutOfLine([&] { record(v.id, "GetAltitude", {}, arg(v.altitude_m)); });
  return v.altitude_m;
}

double VESSEL::GetMachNumber() const {
  const sim::Vessel& v = sim::self(hVessel_);
  if (sim::logging()) sim::recordOutOfLine([&] { record(v.id, "GetMachNumber", {}, arg(v.mach)); });
  return v.mach;
}

// Sets the level that the thruster really gets, while the log receives the level that was asked
// for. A handle that is not this vessel's is logged but changes nothing.
void VESSEL::SetThrusterLevel(THRUSTER_HANDLE th, double level) const {
  sim::Vessel& v = sim::self(hVessel_);
  if (sim::Thruster* thruster = sim::owned<sim::Thruster>(th, v)) {
    // A thruster whose tank is empty cannot burn: its level stays 0.
    const bool starved = thruster->tank != nullptr && thruster->tank->mass_kg <= 0;
    // Requests are limited to 0 to 1: 1.3 becomes 1 and -0.2 becomes 0.
    const double clamped = starved ? 0 : (level < 0 ? 0 : (level > 1 ? 1 : level));
    // Compared after clamping, so asking for 1.3 when the level is already 1 sends no event. On a
    // change the listener still finds the old level in the thruster and the new one in the event.
    if (clamped != thruster->level) sim::announceLevel(v, *thruster, clamped);
    thruster->level = clamped;
  }
  if (sim::logging())
    sim::recordOutOfLine([&v, th, level] {
      record(v.id, "SetThrusterLevel", {arg(sim::fromHandle<sim::Thruster>(th)), arg(level)});
    });
}

bool VESSEL::DetachChild(ATTACHMENTHANDLE attachment, double vel) const {
  sim::Vessel& v = sim::self(hVessel_);
  sim::Attachment* att = sim::owned<sim::Attachment>(attachment, v);
  // Only an attachment of this vessel that faces a child and carries one can let go. The answer is
  // worked out before the release, because the release may clear att->child.
  const bool detached = att != nullptr && !att->toParent && att->child != nullptr;
  if (detached) sim::detach(v, *att, vel);
  if (sim::logging())
    sim::recordOutOfLine([&v, attachment, vel, detached] {
      record(v.id, "DetachChild", {arg(sim::fromHandle<sim::Attachment>(attachment)), arg(vel)},
             arg(detached));
    });
  return detached;
}

void VESSEL::ParseScenarioLineEx(char* line, void* status) const {
  sim::Vessel& v = sim::self(hVessel_);
  // Logged before parsing, because the line is a writable buffer and the entry should show the
  // text as it came in.
  record(v.id, "ParseScenarioLineEx", {arg(line)});
  sim::parseHostStateLine(v, line, status);
}

VESSEL2::VESSEL2(OBJHANDLE hVessel, int fmodel) : VESSEL(hVessel, fmodel) {
  // The base constructor has set 0, so Version() tells a VESSEL2 object from a plain VESSEL.
  version_ = 1;
}

// Does nothing, so the capabilities stay as the record already holds them.
void VESSEL2::clbkSetClassCaps(FILEHANDLE) {}

// Logged under its qualified name, which shows that the base version ran. The host's own state
// lines are written to scn after that entry.
void VESSEL2::clbkSaveState(FILEHANDLE scn) {
  sim::Vessel& v = sim::self(hVessel_);
  record(v.id, "VESSEL2::clbkSaveState", {});
  sim::writeHostStateLines(v, scn);
}

// Reads until END or the last line and treats each line as host state. The line points into the
// reader's buffer, which the next read overwrites, so it has to be parsed within the same round.
void VESSEL2::clbkLoadStateEx(FILEHANDLE scn, void* status) {
  char* line = nullptr;
  while (oapiReadScenario_nextline(scn, line)) ParseScenarioLineEx(line, status);
}

// The callbacks from here on leave the vessel's record alone and log nothing. Those with a result
// return false or 0.
void VESSEL2::clbkSetStateEx(const void*) {}
void VESSEL2::clbkPostCreation() {}
void VESSEL2::clbkFocusChanged(bool, OBJHANDLE, OBJHANDLE) {}
void VESSEL2::clbkPreStep(double, double, double) {}
void VESSEL2::clbkPostStep(double, double, double) {}
bool VESSEL2::clbkPlaybackEvent(double, double, const char*, const char*) {
  return false;
}
void VESSEL2::clbkVisualCreated(VISHANDLE, int) {}
void VESSEL2::clbkVisualDestroyed(VISHANDLE, int) {}
void VESSEL2::clbkDrawHUD(int, const HUDPAINTSPEC*, HDC) {}
void VESSEL2::clbkRCSMode(int) {}
void VESSEL2::clbkADCtrlMode(DWORD) {}
void VESSEL2::clbkHUDMode(int) {}
void VESSEL2::clbkMFDMode(int, int) {}
void VESSEL2::clbkNavMode(int, bool) {}
void VESSEL2::clbkDockEvent(int, OBJHANDLE) {}
void VESSEL2::clbkAnimate(double) {}
// Neither key callback looks at its arguments; the key state buffer is left as it was.
int VESSEL2::clbkConsumeDirectKey(char*) {
  return 0;
}
int VESSEL2::clbkConsumeBufferedKey(DWORD, bool, char*) {
  return 0;
}
// The cockpit, panel and virtual cockpit defaults load and redraw nothing and answer false.
bool VESSEL2::clbkLoadGenericCockpit() {
  return false;
}
bool VESSEL2::clbkLoadPanel(int) {
  return false;
}
bool VESSEL2::clbkPanelMouseEvent(int, int, int, int) {
  return false;
}
bool VESSEL2::clbkPanelRedrawEvent(int, int, SURFHANDLE) {
  return false;
}
bool VESSEL2::clbkLoadVC(int) {
  return false;
}
bool VESSEL2::clbkVCMouseEvent(int, int, VECTOR3&) {
  return false;
}
bool VESSEL2::clbkVCRedrawEvent(int, int, SURFHANDLE) {
  return false;
}
