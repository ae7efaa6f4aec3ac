// The runtime's record of one vessel: what its module declared, its objects, its meshes and
// its flight state. The host handle OBJHANDLE of a vessel points at its record.
#pragma once

#include <array>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/vessel.h"
#include "sim/flight/body_state.h"
#include "sim/flight/landing_watch.h"
#include "sim/flight/propagator.h"
#include "sim/flight/rigid_attachment.h"
#include "sim/runtime/host_objects.h"

namespace sim {

class Module;

// The physical description, with the host's defaults for what a module leaves unset.
struct ClassCaps {
  double size_m = 10;
  double emptyMass_kg = 1000;
  VECTOR3 crossSections_m2{20, 20, 20};
  std::optional<VECTOR3> pmi_m2;  // unset: (2 size, 2 size, size)
  double cwZPos = 0.1, cwZNeg = 0.3, cwX = 0.3, cwY = 0.3;
  VECTOR3 rotDrag{0.01, 0.01, 0.01};
  double muLng = 0.1, muLat = 0.5;

  VECTOR3 effectivePmi() const {
    return pmi_m2 ? *pmi_m2 : VECTOR3{2 * size_m, 2 * size_m, size_m};
  }
};

// The three touchdown points, with the contact constants fixed when they were set.
struct TouchdownPoints {
  std::array<VECTOR3, 3> points{};  // vessel frame, m
  double stiffness_N_per_m = 0;
  double damping_N_s_per_m = 0;
  double muLng = 0, muLat = 0;
};

enum class FlightStatus { Flying, Landed };

class Vessel : public HostObject {
 public:
  int id = 0;
  std::string name;
  std::string className;
  Module* module = nullptr;
  VESSEL* iface = nullptr;  // what ovcInit returned; owned by the module until ovcExit

  ClassCaps caps;
  std::optional<TouchdownPoints> touchdown;
  std::vector<std::unique_ptr<Attachment>> attachments;
  std::vector<std::unique_ptr<Propellant>> tanks;
  std::vector<std::unique_ptr<Thruster>> thrusters;
  std::vector<std::unique_ptr<ParticleStream>> streams;
  std::vector<std::unique_ptr<Airfoil>> airfoils;
  std::vector<DragElement> dragElements;
  std::vector<MeshSlot> meshes;
  Visual* visual = nullptr;      // the vessel's own visual: the first made, while it exists
  std::vector<Visual*> visuals;  // every visual of the vessel, in the order made

  flight::BodyState body;
  FlightStatus status = FlightStatus::Flying;
  // Refreshed by the flight model after each state update; tests may set them directly. They
  // describe the frame's new state already while clbkPostStep runs.
  double altitude_m = 0;
  double mach = 0;
  // The frame's new state while the frame is open: `body` reads as at the frame's start until
  // the frame closes (after clbkPostStep) and takes this one.
  flight::BodyState nextBody;
  bool stepPending = false;
  // The accelerations at the end of the last integration sub-step, which the next sub-step's
  // first stage reuses; not valid before the vessel's first free frame.
  flight::Acceleration lastAcceleration;
  bool lastAccelerationValid = false;
  // Ground bookkeeping of the flight model.
  bool inContact = false;        // the contact flag: some touchdown point below the ground plane
  bool touchedDown = false;      // the first ground contact has been announced
  bool groundedAtStart = false;  // on the ground since the flight began, not yet lifted off
  flight::LandingWatch landingWatch;
  // A Landed vessel's pose, fixed in the planet-fixed frame.
  struct LandedPose {
    Eigen::Vector3d pos_fixed = Eigen::Vector3d::Zero();            // the centre of gravity, m
    Eigen::Quaterniond att_fixed = Eigen::Quaterniond::Identity();  // vessel to planet-fixed
    double alt_m = 0;  // height of the centre of gravity over the surface, frozen at landing
  } landed;
  // Set when a force or SetTouchdownPoints takes a Landed vessel back into flight: it flies
  // from the next frame on.
  bool takeOffRequested = false;
  // Where this vessel sits on its parent, worked out once for the link it hangs by.
  struct RiderFit {
    const Attachment* link = nullptr;
    const Attachment* point = nullptr;
    flight::RiderOffset offset;
  } riderFit;

  // VESSEL2 callbacks exist only from interface version 1 on. Asked for twice per vessel and
  // frame, so the answer is kept for the interface it was given for.
  VESSEL2* callbacks() const {
    if (iface != callbacksOf_) {
      callbacksOf_ = iface;
      callbacks_ =
          iface != nullptr && iface->Version() >= 1 ? static_cast<VESSEL2*>(iface) : nullptr;
    }
    return callbacks_;
  }
  OBJHANDLE handle() { return this; }
  static Vessel& of(OBJHANDLE handle) { return *static_cast<Vessel*>(handle); }

  Attachment* attachmentById(const std::string& id, bool toParent) const;
  // The to-parent attachment this vessel hangs by, or null when it flies free. Read several
  // times per vessel and step, so it is kept here rather than searched for: attachChild and
  // releaseChild set it, and destroying either vessel of a link clears it.
  Attachment* parentLink() const { return parentLink_; }
  void setParentLink(Attachment* link) { parentLink_ = link; }
  double totalMass_kg() const;

 private:
  Attachment* parentLink_ = nullptr;
  mutable const VESSEL* callbacksOf_ = nullptr;
  mutable VESSEL2* callbacks_ = nullptr;
};

}  // namespace sim
