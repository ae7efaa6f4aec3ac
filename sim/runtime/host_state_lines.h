// The host's own lines of a vessel's scenario block (STATUS, RPOS, RVEL, AROT, VROT, ATTACHED,
// PRPLEVEL, THLEVEL): written by the default save callback, read by the default line parser.
//
//   STATUS Orbiting Earth | STATUS Landed Earth
//   RPOS x y z          position relative to the planet, planet frame, m, 3 decimals
//   RVEL x y z          velocity, planet frame, m/s, 4 decimals
//   AROT a b g          attitude as Euler angles, degrees, 3 decimals (see attitudeFromEuler)
//   VROT x y z          angular velocity, vessel frame, deg/s; only when not zero
//   ATTACHED c:p,name   hangs by its to-parent attachment c on child attachment p of `name`
//   PRPLEVEL i:f ...    fill fraction of each tank that is not empty, 6 decimals
//   THLEVEL i:l ...     level of each thruster that is not at zero, 6 decimals
//
// What the parser accepts: each value is a whole decimal number (see line_fields.h). RPOS,
// RVEL, AROT and VROT take exactly three, of any finite value. STATUS takes Landed or Orbiting.
// Indices (tank, thruster, attachment) lie in [0, maxStateIndex]; levels in [0, 1]; PRPLEVEL
// and THLEVEL list at least one pair.
#pragma once

#include <Eigen/Geometry>
#include <climits>

#include "host/handles.h"
#include "sim/runtime/vessel_record.h"

namespace sim {

// The largest tank, thruster or attachment index a line may name: 2^31 - 1.
inline constexpr long long maxStateIndex = INT_MAX;

// Reads one host line into the status record that the scenario loader passed to the module's
// load callback (a VesselStatus). Keywords match by prefix in any letter case; lines it does
// not know and a status pointer that is no VesselStatus are ignored. A line it knows but
// cannot read leaves the record's `error` set to that line and the reason (the first such line
// counts, later lines are not read); the loader refuses the file with it.
void parseHostStateLine(Vessel& vessel, const char* line, void* status);

// Writes the vessel's host lines into the block open at scn (a ScenarioBlockWriter).
void writeHostStateLines(const Vessel& vessel, FILEHANDLE scn);

// The attitude (vessel to planet) of the AROT angles (a, b, g) in degrees. Its matrix M has
// m11 = cos b cos g, m12 = cos b sin g, m13 = -sin b, m23 = sin a cos b, m33 = cos a cos b.
Eigen::Quaterniond attitudeFromEuler(const Eigen::Vector3d& arot_deg);
// The AROT angles of an attitude, b within [-90, 90] degrees; at b = +-90, a is taken as 0.
Eigen::Vector3d eulerFromAttitude(const Eigen::Quaterniond& att);

}  // namespace sim
