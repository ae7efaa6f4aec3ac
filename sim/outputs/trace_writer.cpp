/*
 * Turns the state of a running simulation into CSV text. The constructor counts the drag elements
 * and writes the header at once; sample and finish then decide by step number whether writeRows
 * runs, which sends one rowOf line per vessel to the file. rowOf must append its fields in the
 * order of fixedColumns, since nothing else ties a value to its heading. lastWritten_ lets finish
 * add the last state without repeating rows.
 */
#include "sim/outputs/trace_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "sim/flight/airflow.h"
#include "sim/flight/atmosphere.h"
#include "sim/flight/local_horizon.h"
#include "sim/flight/planet.h"
#include "sim/runtime/host_error.h"
#include "sim/runtime/world_step.h"

namespace sim::cli {
namespace {

constexpr const char* fixedColumns =
    "t_s,vessel,alt_m,v_vert_m_s,x_m,y_m,z_m,vx_m_s,vy_m_s,vz_m_s,airspeed_m_s,mach,q_Pa,"
    "qw,qx,qy,qz,wx_rad_s,wy_rad_s,wz_rad_s,mass_kg,status,lon_deg,lat_deg,v_east_m_s,"
    "v_north_m_s";

constexpr double degreesPerRadian = 180.0 / 3.14159265358979323846;

// The comma goes in front, so the row must already hold its first field. A value that is not
// finite leaves an empty field, and the later columns stay in place.
void appendNumber(std::string& row, double value) {
  row += ',';
  row += csvNumber(value);
}

void appendVector(std::string& row, const Eigen::Vector3d& v) {
  for (int i = 0; i < 3; ++i) appendNumber(row, v[i]);
}

// The status, and where the vessel is and how it moves over the turning surface: planet-fixed
// longitude and latitude, then the east and north parts of the velocity over the ground.
void appendOverGround(std::string& row, const Vessel& vessel, const flight::EarthFrame& earth) {
  row += vessel.status == FlightStatus::Landed ? ",landed" : ",flying";
  const Eigen::Vector3d& pos = vessel.body.pos_planet;
  const flight::LocalHorizon horizon = flight::localHorizonAt(pos, earth);
  const flight::SurfaceCoordinates where = flight::surfaceCoordinatesOf(earth.toFixed(pos));
  // Without taking off the ground's own velocity at this point, a vessel at rest on the turning
  // surface would seem to move.
  const Eigen::Vector3d overGround =
      vessel.body.vel_planet - flight::surfaceVelocity_planet(earth, pos);
  appendNumber(row, where.lng_rad * degreesPerRadian);
  appendNumber(row, where.lat_rad * degreesPerRadian);
  appendNumber(row, overGround.dot(horizon.east_planet));
  appendNumber(row, overGround.dot(horizon.north_planet));
}

std::string rowOf(const Simulation& simulation, const Vessel& vessel, std::size_t dragColumns) {
  const flight::BodyState& body = vessel.body;
  const double alt_m = vessel.status == FlightStatus::Landed ? vessel.landed.alt_m
                                                             : flight::altitudeOf(body.pos_planet);
  const AirContext context = airContextOf(simulation);
  const flight::Airflow air = airAt(body, context).flow;
  std::string row = csvNumber(simulation.time_s) + ',' + csvField(vessel.name);
  appendNumber(row, alt_m);
  appendNumber(row, verticalSpeed_m_s(vessel));
  appendVector(row, body.pos_planet);
  appendVector(row, body.vel_planet);
  appendNumber(row, air.speed_m_s);
  appendNumber(row, air.mach());
  appendNumber(row, air.dynamicPressure_Pa);
  for (const double part : {body.att.w(), body.att.x(), body.att.y(), body.att.z()})
    appendNumber(row, part);
  appendVector(row, body.angvel_vessel);
  appendNumber(row, vessel.totalMass_kg());
  appendOverGround(row, vessel, context.earth);
  // Runs to the trace's column count, not the vessel's: with 3 columns, a vessel whose single
  // element reads 0.5 ends its row in ",0.5,,".
  for (std::size_t i = 0; i < dragColumns; ++i) {
    row += ',';
    if (i < vessel.dragElements.size() && vessel.dragElements[i].drag != nullptr)
      row += csvNumber(*vessel.dragElements[i].drag);
  }
  row += '\n';
  return row;
}

}  // namespace

std::string csvNumber(double value) {
  if (!std::isfinite(value)) return {};
  char buffer[32];
  // Called without a precision, to_chars gives the shortest exact form, at most 24 characters for
  // a double, so the buffer cannot run out. It writes no terminating null, hence the explicit end.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string csvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (const char c : text) {
    // A quote inside the field is doubled: a"b becomes "a""b".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

TraceWriter::TraceWriter(OutputFile& file, const Simulation& simulation, long every)
    : file_(file), every_(every) {
  // Checked before anything is written; sample takes the remainder by every_, which is undefined
  // for zero.
  if (every < 1) throw HostError("bad --trace-every: want a whole number of steps >= 1");
  for (const auto& vessel : simulation.vessels())
    dragColumns_ = std::max(dragColumns_, vessel->dragElements.size());
  std::string header = fixedColumns;
  for (std::size_t i = 0; i < dragColumns_; ++i) header += ",drag_" + std::to_string(i);
  file_.write(header + '\n');
}

void TraceWriter::writeRows(const Simulation& simulation, long step) {
  for (const auto& vessel : simulation.vessels())
    file_.write(rowOf(simulation, *vessel, dragColumns_));
  lastWritten_ = step;
}

void TraceWriter::sample(const Simulation& simulation, long step) {
  if (step % every_ == 0) writeRows(simulation, step);
}

// With every_ = 10, a flight that ends at step 25 was last written at 20 and gets its final rows
// here; one that ends at 30 gets none.
void TraceWriter::finish(const Simulation& simulation, long step) {
  if (lastWritten_ != step) writeRows(simulation, step);
}

}  // namespace sim::cli
