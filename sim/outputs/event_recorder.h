// What `fly` shows of a flight: every host event with the time, the vessel's altitude and
// speed, as JSON Lines and as a readable timeline, and each vessel's touchdown.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/runtime/simulation.h"

namespace sim::cli {

struct EventRecord {
  double t_s = 0;
  std::string vessel;
  double alt_m = 0;
  double speed_m_s = 0;
  std::string event;
  std::string detail;  // readable: "ShuteDoor -> door", "slot 2 (canopy.msh)"
  std::string json;    // the complete JSON line, newline included
};

struct Touchdown {
  double t_s = 0;
  double verticalSpeed_m_s = 0;
  double speed_m_s = 0;
};

class EventRecorder {
 public:
  void record(const Simulation& simulation, const HostEvent& event);
  // A key fed to a vessel's keyboard callbacks.
  void recordKey(const Simulation& simulation, const Vessel& vessel, const std::string& key,
                 bool down);

  const std::vector<EventRecord>& events() const { return events_; }
  const std::map<std::string, Touchdown>& touchdowns() const { return touchdowns_; }

  std::string jsonLines() const;
  std::string timeline() const;

 private:
  EventRecord base(const Simulation& simulation, const Vessel& vessel, std::string event) const;

  std::vector<EventRecord> events_;
  std::map<std::string, Touchdown> touchdowns_;
};

// The timeline and the summary show names through terminalText().
// Per vessel: touchdown time, vertical and total speed at the first ground contact, where it
// ends up relative to the first vessel of the scenario (the capsule), as a planet-frame offset
// and a distance along the ground, and whether it is landed.
std::string flightSummary(const Simulation& simulation, const EventRecorder& recorder);

}  // namespace sim::cli
