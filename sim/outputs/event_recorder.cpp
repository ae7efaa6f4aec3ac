/*
 * Collects a flight's events as they happen and prints them. record() and recordKey() each turn
 * one event into an EventRecord holding the common readings from base(), a readable detail and a
 * finished JSON line, and append it to events_, so the output follows the order of the calls.
 * record() also notes touchdowns by vessel name. jsonLines() and timeline() only join what is
 * stored, while flightSummary() pairs the stored touchdowns with the vessels' positions at the
 * time it is called.
 */
#include "sim/outputs/event_recorder.h"

#include <cstdio>

#include "sim/flight/planet.h"
#include "sim/outputs/json_line.h"
#include "sim/outputs/terminal_text.h"
#include "sim/runtime/world_step.h"

namespace sim::cli {
namespace {

constexpr std::size_t summaryNameWidth = 20;

// Patterns may use one to three floating-point conversions, as printf ignores surplus arguments.
// Text beyond 127 characters is cut off.
std::string format(const char* pattern, double a, double b = 0, double c = 0) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, pattern, a, b, c);
  return buffer;
}

// Distance along the ground between two points at the planet's surface, m.
double groundDistance_m(const Eigen::Vector3d& a, const Eigen::Vector3d& b) {
  // atan2 of the cross and dot products stays accurate for the tiny angles between nearby points,
  // where acos of a cosine near 1 would lose digits, and it needs no normalised vectors. An angle
  // of 0.001 at radii of 6,371,000 m gives 6,371 m.
  const double angle = std::atan2(a.cross(b).norm(), a.dot(b));
  return angle * 0.5 * (a.norm() + b.norm());
}

}  // namespace

EventRecord EventRecorder::base(const Simulation& simulation, const Vessel& vessel,
                                std::string event) const {
  EventRecord record;
  record.t_s = simulation.time_s;
  record.vessel = vessel.name;
  record.vesselClass = vessel.className;
  // The readout: during clbkPostStep, where a module acts, it is the frame's new state.
  record.alt_m = vessel.altitude_m;
  record.speed_m_s = groundSpeed_m_s(simulation, vessel);
  record.event = std::move(event);
  return record;
}

void EventRecorder::record(const Simulation& simulation, const HostEvent& event) {
  if (event.vessel == nullptr) return;
  EventRecord record = base(simulation, *event.vessel, std::string(event.kind));
  JsonLine line;
  // These five fields open the line whatever the kind; a kind without a branch below gets nothing
  // more and an empty detail.
  line.field("t", record.t_s)
      .field("vessel", record.vessel)
      .field("alt", record.alt_m)
      .field("speed", record.speed_m_s)
      .field("event", record.event);
  if (event.kind == "detach") {
    const std::string child = event.other != nullptr ? event.other->name : "";
    line.field("attachment", event.text).field("child", child);
    // The chart cuts this text at " -> " to get the attachment's name, so the separator must match
    // there.
    record.detail = event.text + " -> " + child;
    record.subject = event.other != nullptr ? event.other->className : event.text;
  } else if (event.kind == "mesh_added" || event.kind == "mesh_removed") {
    line.field("mesh", event.text).field("slot", static_cast<long long>(event.value));
    // The chart takes the mesh name from between the brackets.
    record.detail =
        "slot " + std::to_string(static_cast<long long>(event.value)) + " (" + event.text + ")";
    record.subject = event.text;
  } else if (event.kind == "thruster_level") {
    line.field("thruster", event.index).field("level", event.value);
    // The chart groups engines by the text from " at " on, so the two decimals decide which levels
    // count as equal.
    record.detail = "engine " + std::to_string(event.index) + format(" at %.2f", event.value);
    record.index = event.index;
    record.value = event.value;
  } else if (event.kind == "touchdown") {
    line.field("vertical_speed", event.value);
    record.detail = format("vertical speed %.2f m/s", event.value);
    record.value = event.value;
    // emplace() leaves an existing entry alone, so a vessel that bounces keeps the figures of its
    // first contact.
    touchdowns_.emplace(record.vessel, Touchdown{record.t_s, event.value, record.speed_m_s});
  } else if (event.kind == "propellant_empty") {
    line.field("tank", event.index);
    record.detail = "tank " + std::to_string(event.index);
    record.index = event.index;
  }
  record.json = line.line();
  events_.push_back(std::move(record));
}

void EventRecorder::recordKey(const Simulation& simulation, const Vessel& vessel,
                              const std::string& key, bool down) {
  EventRecord record = base(simulation, vessel, "key");
  record.detail = key + (down ? " down" : " up");
  record.json = JsonLine()
                    .field("t", record.t_s)
                    .field("vessel", record.vessel)
                    .field("alt", record.alt_m)
                    .field("speed", record.speed_m_s)
                    .field("event", "key")
                    .field("key", key)
                    .field("down", down)
                    .line();
  events_.push_back(std::move(record));
}

std::string EventRecorder::jsonLines() const {
  std::string out;
  for (const EventRecord& record : events_) out += record.json;
  return out;
}

std::string EventRecorder::timeline() const {
  std::string out;
  for (const EventRecord& r : events_) {
    out += format("%9.2f s  %9.1f m  %7.1f m/s  ", r.t_s, r.alt_m, r.speed_m_s);
    out += terminalText(r.vessel) + "  " + r.event;
    if (!r.detail.empty()) out += "  " + terminalText(r.detail);
    out += "\n";
  }
  return out;
}

std::string flightSummary(const Simulation& simulation, const EventRecorder& recorder) {
  std::string out =
      "\nvessel               touchdown     v_vert      speed   landing point from the capsule's"
      " (planet frame)       status\n";
  const auto& vessels = simulation.vessels();
  // With no vessels there is no front() to measure from, so just the heading is returned.
  if (vessels.empty()) return out;
  const Eigen::Vector3d capsule_planet = vessels.front()->body.pos_planet;
  for (const auto& vessel : vessels) {
    std::string name = terminalText(vessel->name);
    // Shorter names are padded to 20 bytes; longer ones are kept whole and push the columns right.
    if (name.size() < summaryNameWidth) name.resize(summaryNameWidth, ' ');
    out += name;
    const auto found = recorder.touchdowns().find(vessel->name);
    if (found == recorder.touchdowns().end()) {
      out += "          -          -          -";
    } else {
      const Touchdown& td = found->second;
      out += format(" %9.2f s %6.2f m/s %6.2f m/s", td.t_s, td.verticalSpeed_m_s, td.speed_m_s);
    }
    // The first vessel is measured against itself and shows zeros.
    const Eigen::Vector3d offset_planet = vessel->body.pos_planet - capsule_planet;
    out += format("   x %8.1f  y %8.1f  z %8.1f m", offset_planet.x(), offset_planet.y(),
                  offset_planet.z());
    out += format(", %7.1f m away  ", groundDistance_m(vessel->body.pos_planet, capsule_planet));
    out += vessel->status == FlightStatus::Landed ? "landed" : "flying";
    out += "\n";
  }
  return out;
}

}  // namespace sim::cli
