/*
 * Turns two flights into a flat list of checks, first the events and then the phases. Events are
 * given labels that count repeats, paired by vessel and label, and compared by time. Phases are
 * cut from nerova-sim's flight alone, and the samples of both flights are then paired by step
 * number inside each span, keeping the largest difference of each quantity. A check starts as not
 * passed and passes only after a real comparison, so whatever is missing on one side shows up as a
 * failure. Times are taken from each flight's own start, so the two clocks need not agree.
 */
#include "oracle/compare/comparison.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>

namespace oracle {
namespace {

constexpr double meanRadius_m = 6.37101e6;
constexpr double radiansPerDegree = 3.14159265358979323846 / 180.0;
constexpr double lastMetres_m = 20;
// Both names are compared character for character with the events' mesh field, so their spelling
// has to stay the one the events use; otherwise the chute phases vanish without an error.
constexpr const char* brakeChuteMesh = "Nerova\\BrakeShute";
constexpr const char* mainChuteMesh = "Nerova\\MainShute";
// Infinity lets std::min choose the other time without a special case, and it compares equal to
// itself, so == never is a sound test.
constexpr double never = std::numeric_limits<double>::infinity();

// Only spaces change: "engines on #2" becomes "engines_on_#2". The list of known failures refers
// to these ids, so another rule here would orphan its entries.
std::string idPart(std::string text) {
  std::replace(text.begin(), text.end(), ' ', '_');
  return text;
}

// ---- Events ----

std::string meshLabel(const std::string& mesh) {
  // Either kind of slash separates, and the last one counts: "Nerova\MainShute" gives "MainShute".
  // A name without a slash is returned whole.
  const std::size_t slash = mesh.find_last_of("\\/");
  return slash == std::string::npos ? mesh : mesh.substr(slash + 1);
}

struct LabelledEvent {
  std::string vessel;
  std::string label;  // with its occurrence: "engines on #2"
  double t_s = 0;     // from the flight's start
  std::string note;
};

// The events that the comparison names, in order. Thruster levels become the moments the
// engines come on and go off; only a vessel's first touchdown is compared, since nerova-sim
// announces only that one, and the count of further contacts goes into its note.
std::vector<LabelledEvent> labelledEvents(const Flight& flight) {
  std::vector<LabelledEvent> out;
  std::map<std::string, std::map<std::string, double>> levels;  // vessel, thruster
  std::map<std::string, bool> firing;
  std::map<std::string, int> occurrences;
  // Holds positions in out and not pointers, because out may move its elements as it grows.
  std::map<std::string, std::size_t> firstTouchdown;
  // Counts per vessel and label. The first occurrence stays bare and later ones get a number, so
  // the second "engines on" of one host is compared with the second of the other.
  const auto add = [&](const FlightEvent& e, std::string label) {
    const int n = ++occurrences[e.vessel + '/' + label];
    out.push_back(
        {e.vessel, label + (n > 1 ? " #" + std::to_string(n) : ""), e.t_s - flight.start_s, {}});
  };
  for (const FlightEvent& e : flight.events) {
    // A field the event lacks reads as empty text, so the event still gets a label.
    const auto field = [&](const char* name) {
      const auto found = e.fields.find(name);
      return found != e.fields.end() ? found->second : std::string();
    };
    if (e.kind == "detach") {
      add(e, field("child") + " off");
    } else if (e.kind == "mesh_added") {
      add(e, meshLabel(field("mesh")) + " added");
    } else if (e.kind == "mesh_removed") {
      add(e, meshLabel(field("mesh")) + " removed");
    } else if (e.kind == "thruster_level") {
      // The level is kept per thruster because the engines count as on while at least one is above
      // 0. Thruster A to 1, B to 1, A to 0, B to 0 gives "engines on" at the first event and
      // "engines off" at the last, with nothing between.
      levels[e.vessel][field("thruster")] = std::strtod(field("level").c_str(), nullptr);
      const bool on = std::any_of(levels[e.vessel].begin(), levels[e.vessel].end(),
                                  [](const auto& level) { return level.second > 0; });
      // firing starts as false for a vessel, so a first level of 0 is no change and makes no
      // event.
      if (on != firing[e.vessel]) add(e, on ? "engines on" : "engines off");
      firing[e.vessel] = on;
    } else if (e.kind == "touchdown") {
      if (!firstTouchdown.count(e.vessel)) {
        firstTouchdown[e.vessel] = out.size();
        add(e, "touchdown");
      } else {
        LabelledEvent& first = out[firstTouchdown[e.vessel]];
        // Shares the occurrences map under a key of its own; the note is rewritten with the new
        // count at each further contact.
        const int more = ++occurrences[e.vessel + "/further contacts"];
        first.note = std::to_string(more) + " further contact" + (more > 1 ? "s" : "");
      }
    } else if (e.kind == "landed") {
      add(e, "landed");
    } else if (e.kind == "propellant_empty") {
      add(e, "tank " + field("tank") + " empty");
    }
  }
  return out;
}

void compareEvents(const Flight& host, const Flight& simulator, double dt_s, const std::string& run,
                   std::vector<Check>& checks) {
  const std::vector<LabelledEvent> inHost = labelledEvents(host);
  std::vector<LabelledEvent> inSimulator = labelledEvents(simulator);
  std::vector<bool> matched(inSimulator.size(), false);
  // The small factor absorbs rounding, so that exactly one step still passes: at a step of 0.1 the
  // times 0.4 and 0.3 differ by slightly more than 0.1 in doubles.
  const double tolerance_s = Tolerances::eventSteps * dt_s * (1 + 1e-9);
  const auto checkOf = [&](const LabelledEvent& e) {
    Check c;
    c.id = run + "/event/" + idPart(e.vessel) + '/' + idPart(e.label);
    c.vessel = e.vessel;
    c.what = e.label;
    c.unit = "s";
    c.tolerance = tolerance_s;
    return c;
  };
  for (const LabelledEvent& e : inHost) {
    Check c = checkOf(e);
    c.host = e.t_s;
    c.note = e.note.empty() ? "" : "nerova-sim: " + e.note;
    for (std::size_t i = 0; i < inSimulator.size(); ++i) {
      // A matched simulator event is not used again, which keeps the pairing one to one and leaves
      // the unmatched ones for the second loop.
      if (matched[i] || inSimulator[i].vessel != e.vessel || inSimulator[i].label != e.label)
        continue;
      matched[i] = true;
      c.simulator = inSimulator[i].t_s;
      c.difference = *c.simulator - e.t_s;
      c.passed = std::abs(c.difference) <= tolerance_s;
      if (!inSimulator[i].note.empty())
        c.note += (c.note.empty() ? "" : "; ") + std::string("simulator: ") + inSimulator[i].note;
      break;
    }
    if (!c.simulator) c.note += (c.note.empty() ? "" : "; ") + std::string("not in the simulator");
    checks.push_back(c);
  }
  // What is left happened only in the simulator. These checks keep passed at false, so an extra
  // event fails just as a lost one does.
  for (std::size_t i = 0; i < inSimulator.size(); ++i) {
    if (matched[i]) continue;
    Check c = checkOf(inSimulator[i]);
    c.simulator = inSimulator[i].t_s;
    c.note = "not in nerova-sim";
    if (!inSimulator[i].note.empty()) c.note += "; simulator: " + inSimulator[i].note;
    checks.push_back(c);
  }
}

// ---- Phases ----

struct Phase {
  std::string name;
  double from_s = 0;  // from the flight's start
  double to_s = 0;
  bool onGround = false;
};

// The time of a vessel's first event of a kind (with a field's value), from the start.
double firstEvent(const Flight& flight, const std::string& vessel, const std::string& kind,
                  const char* field = nullptr, const std::string& value = {}) {
  // Relies on the events being in time order, since it returns the first match in the list. A null
  // field means that vessel and kind are enough.
  for (const FlightEvent& e : flight.events) {
    if (e.vessel != vessel || e.kind != kind) continue;
    if (field != nullptr) {
      const auto found = e.fields.find(field);
      if (found == e.fields.end() || found->second != value) continue;
    }
    return e.t_s - flight.start_s;
  }
  return never;
}

// The child is looked for in the event's field and not in its vessel, so this finds the release
// whichever vessel reported it.
double detachOf(const Flight& flight, const std::string& child) {
  for (const FlightEvent& e : flight.events) {
    const auto found = e.fields.find("child");
    if (e.kind == "detach" && found != e.fields.end() && found->second == child)
      return e.t_s - flight.start_s;
  }
  return never;
}

// A chute is out from its mesh's adding (or from the start, when the flight begins with it
// out and only removes it) to its removal or the first touchdown.
void addChutePhase(const Flight& host, const std::string& vessel, const char* mesh,
                   const char* name, double touchdown_s, std::vector<Phase>& phases) {
  const double added = firstEvent(host, vessel, "mesh_added", "mesh", mesh);
  const double removed = firstEvent(host, vessel, "mesh_removed", "mesh", mesh);
  // With neither event the chute gets no phase, and so no checks.
  if (added == never && removed == never) return;
  const double from = added == never ? 0 : added;
  // A chute added at 100 s and never removed, with touchdown at 300 s, spans 100 to 300 s, because
  // min(never, 300) is 300.
  phases.push_back({name, from, std::min(removed, touchdown_s), false});
}

// The phases of the host's flight of one vessel. The first vessel is the capsule: its chutes,
// its last metres and the ground; any other vessel falls from its release to the ground.
std::vector<Phase> phasesOf(const Flight& host, const VesselTrace& vessel, bool capsule) {
  std::vector<Phase> phases;
  const double end_s = host.end_s - host.start_s;
  // Without a touchdown the flight's end closes the air phases, and the test below then adds no
  // ground phase.
  const double touchdown_s = std::min(firstEvent(host, vessel.name, "touchdown"), end_s);
  if (capsule) {
    addChutePhase(host, vessel.name, brakeChuteMesh, "brake chute", touchdown_s, phases);
    addChutePhase(host, vessel.name, mainChuteMesh, "main chute", touchdown_s, phases);
    // Starts at the first sample at or below the limit. The phase may overlap a chute's, so one
    // sample can count in several phases.
    for (const TraceSample& s : vessel.samples)
      if (s.alt_m <= lastMetres_m) {
        phases.push_back({"last 20 m", s.t_s - host.start_s, touchdown_s, false});
        break;
      }
  } else {
    const double release_s = detachOf(host, vessel.name);
    phases.push_back({"falling", release_s == never ? 0 : release_s, touchdown_s, false});
  }
  if (touchdown_s < end_s) phases.push_back({"on the ground", touchdown_s, end_s, true});
  return phases;
}

// Where a sample is over the ground, east and north of a reference point, m.
struct GroundPoint {
  double east_m = 0;
  double north_m = 0;
};

GroundPoint groundOffset(const TraceSample& s, const TraceSample& origin) {
  // Projects the sample's unit vector on the east and north directions at the origin. The origin
  // itself gives 0, 0; a point 0.001 degrees north of an origin on the equator gives about 111.2 m
  // north. Working with vectors avoids a jump where the longitude wraps from 180 to -180 degrees.
  const double lon = s.lon_deg * radiansPerDegree, lat = s.lat_deg * radiansPerDegree;
  const double lon0 = origin.lon_deg * radiansPerDegree, lat0 = origin.lat_deg * radiansPerDegree;
  // Unit vectors with the pole along z; east and north at the origin.
  const double p[3] = {std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
  const double east[3] = {-std::sin(lon0), std::cos(lon0), 0};
  const double north[3] = {-std::sin(lat0) * std::cos(lon0), -std::sin(lat0) * std::sin(lon0),
                           std::cos(lat0)};
  return {meanRadius_m * (p[0] * east[0] + p[1] * east[1] + p[2] * east[2]),
          meanRadius_m * (p[0] * north[0] + p[1] * north[1] + p[2] * north[2])};
}

struct Quantity {
  const char* name;
  const char* unit;
  bool isPosition;
  // Simulator minus nerova-sim, with its sign, except for the horizontal position, which is a
  // distance and never negative.
  std::function<double(const TraceSample& host, const TraceSample& sim)> difference;
};

void comparePhases(const Flight& host, const Flight& simulator, const std::string& run,
                   std::vector<Check>& checks) {
  if (host.vessels.empty()) return;
  // Vessels stand in the order the trace first names them, so the capsule must be in its first
  // row. The loop below recognises it by address and therefore has to iterate by reference.
  const VesselTrace* hostCapsule = &host.vessels.front();
  const VesselTrace* simCapsule = simulator.vessel(hostCapsule->name);
  for (const VesselTrace& hostVessel : host.vessels) {
    const VesselTrace* simVessel = simulator.vessel(hostVessel.name);
    for (const Phase& phase : phasesOf(host, hostVessel, &hostVessel == hostCapsule)) {
      const std::vector<Quantity> quantities = {
          {"altitude", "m", true,
           [](const TraceSample& a, const TraceSample& b) { return b.alt_m - a.alt_m; }},
          {"vertical speed", "m/s", false,
           [](const TraceSample& a, const TraceSample& b) { return b.v_vert_m_s - a.v_vert_m_s; }},
          {"airspeed", "m/s", false,
           [](const TraceSample& a, const TraceSample& b) {
             return b.airspeed_m_s - a.airspeed_m_s;
           }},
          {"horizontal position", "m", true,
           [&](const TraceSample& a, const TraceSample& b) {
             // Each flight is measured from its own capsule's first sample, so a shift between the
             // two starting points does not count as a difference.
             const GroundPoint pa = groundOffset(a, hostCapsule->samples.front());
             const GroundPoint pb = groundOffset(b, simCapsule->samples.front());
             return std::hypot(pb.east_m - pa.east_m, pb.north_m - pa.north_m);
           }},
      };
      for (const Quantity& q : quantities) {
        Check c;
        c.id =
            run + '/' + idPart(hostVessel.name) + '/' + idPart(phase.name) + '/' + idPart(q.name);
        c.vessel = hostVessel.name;
        c.what = phase.name;
        c.quantity = q.name;
        c.unit = q.unit;
        c.tolerance =
            q.isPosition
                ? (phase.onGround ? Tolerances::groundPosition_m : Tolerances::airPosition_m)
                : (phase.onGround ? Tolerances::groundSpeed_m_s : Tolerances::airSpeed_m_s);
        c.from_s = phase.from_s;
        c.to_s = phase.to_s;
        std::size_t compared = 0;
        bool finite = true;
        for (const TraceSample& a : hostVessel.samples) {
          // The limits below are widened by 1e-9 s, so rounding does not drop a sample that lies
          // on a phase's edge.
          const double t = a.t_s - host.start_s;
          // The start is the scenario's in both; a vessel riding on another has no state of its
          // own in the simulator until the first step.
          if (a.step == 0 || t < phase.from_s - 1e-9 || t > phase.to_s + 1e-9) continue;
          const TraceSample* b = simVessel != nullptr ? simVessel->at(a.step) : nullptr;
          // The simCapsule test also protects the horizontal position, which dereferences that
          // pointer.
          if (b == nullptr || simCapsule == nullptr) continue;
          const double d = q.difference(a, *b);
          ++compared;
          // Needed because comparisons with NaN are false: the maximum below would skip such a
          // sample and the check could still pass. An empty number in the trace arrives here as
          // NaN.
          if (!std::isfinite(d)) {
            finite = false;
            c.at_s = t;
            break;
          }
          // Compares sizes but keeps the sign: 0.01, -0.03, 0.02 leaves -0.03. With >= a tie goes
          // to the later sample, and at_s is set even when all differences are 0.
          if (std::abs(d) >= std::abs(c.difference)) {
            c.difference = d;
            c.at_s = t;
          }
        }
        // With nothing compared the difference is still 0, which would look perfect; passed is
        // left false and the note gives the reason.
        if (compared == 0) {
          c.note = simVessel == nullptr ? "not in the simulator" : "no samples of both";
        } else if (!finite) {
          c.note = "not finite in one of them";
        } else {
          c.passed = std::abs(c.difference) <= c.tolerance;
        }
        checks.push_back(c);
      }
    }
  }
}

}  // namespace

std::vector<Check> compareFlights(const Flight& host, const Flight& simulator, double dt_s,
                                  const std::string& run) {
  // dt_s sets only the events' tolerance here. The samples got their step numbers when they were
  // read, so it has to be the same step that readFlight was given.
  std::vector<Check> checks;
  compareEvents(host, simulator, dt_s, run, checks);
  comparePhases(host, simulator, run, checks);
  return checks;
}

}  // namespace oracle
