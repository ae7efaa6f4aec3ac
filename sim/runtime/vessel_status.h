// The status record that the scenario loader hands to a module's load callback as its opaque
// `void* status`: the host's own lines of the vessel's block, as the default line parser read
// them. The loader applies it to the vessel once the module's load callback has returned.
#pragma once

#include <Eigen/Core>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/flight/earth_frame.h"
#include "sim/runtime/vessel_record.h"

namespace sim {

class ScenarioBlockReader;

// "ATTACHED c:p,parent": the vessel hangs by its to-parent attachment c on the parent's child
// attachment p.
struct AttachedLine {
  int childIndex = 0;
  int parentIndex = 0;
  std::string parentName;
  int lineNumber = 0;  // of the scenario file, 0 when unknown
};

class VesselStatus {
 public:
  // `source` is the block whose lines the module reads; it gives line numbers to what is
  // parsed. The record may only be used while it lives: the default parser writes into a
  // record only while it exists.
  explicit VesselStatus(const ScenarioBlockReader* source = nullptr);
  ~VesselStatus();
  VesselStatus(const VesselStatus&) = delete;
  VesselStatus& operator=(const VesselStatus&) = delete;

  // The record behind an opaque status pointer, or null when it is none of ours (a module
  // may hand on any pointer; the parser then reads nothing into it).
  static VesselStatus* fromOpaque(void* status);
  // The file line of the last line the module read, 0 when unknown.
  int currentLine() const;

  std::optional<FlightStatus> status;
  std::optional<Eigen::Vector3d> pos_planet;  // m
  std::optional<Eigen::Vector3d> vel_planet;  // m/s
  std::optional<Eigen::Vector3d> arot_deg;    // Euler angles (a, b, g) of the scenario lines
  std::optional<Eigen::Vector3d> vrot_deg_s;  // angular velocity, vessel frame
  // The landed lines: where on the surface (longitude, latitude), the heading, and the height
  // of the centre of gravity. In a Landed block ALT and VROT share one slot: the later wins,
  // VROT with its first number.
  std::optional<Eigen::Vector2d> lngLat_deg;
  std::optional<double> heading_deg;
  std::optional<double> alt_m;
  std::optional<AttachedLine> attached;
  std::map<int, double> propellantLevels;  // tank index -> fill fraction
  std::map<int, double> thrusterLevels;    // thruster index -> level

  // The first host line that could not be read: its file line (0 when unknown) and why.
  struct LineError {
    int lineNumber = 0;
    std::string message;
  };
  std::optional<LineError> error;

 private:
  const ScenarioBlockReader* source_;
};

// Applies what the record holds to the vessel, after the module's load callback: position,
// velocity, attitude, angular velocity and status where given; every tank to its listed level
// and empty when unlisted (a warning naming the vessel and tank goes to `warnings`, unless the
// vessel starts on the ground, where it was saved with its tanks as they were); every
// thruster to its listed level, 0 when unlisted. Notes whether the vessel starts on the
// ground (noteStartOnGround). ATTACHED is resolved by the scenario loader once every vessel
// exists. A Landed vessel is frozen where its lines put it, in Earth's frame at the scenario's
// date (`earth`).
void applyVesselStatus(Vessel& vessel, const VesselStatus& status,
                       std::vector<std::string>& warnings,
                       const flight::EarthFrame& earth = flight::earthFrameAt(flight::epochMjd));

}  // namespace sim
