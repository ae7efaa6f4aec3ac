/*
 * Puts recorded events into short phrases. momentsOf() groups the events that happen together,
 * momentWords() phrases one such group, and eventWords() phrases a single event, with partWords()
 * turning mesh and class names into words. The groups hold pointers into the events vector passed
 * in, so it must stay alive and unchanged while they are used.
 */
#include "sim/outputs/event_words.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>

namespace sim::cli {
namespace {

constexpr char minusSign[] = "\u2212";

// The add-on's own names, with the words a reader knows them by.
const std::map<std::string, std::string, std::less<>> knownParts = {
    {"Capsule", "capsule"},      {"BrakeShute", "brake chute"},    {"MainShute", "main chute"},
    {"ShuteDoor", "hatch door"}, {"ReentryShield", "heat shield"}, {"HatchRim", "hatch frame"},
};
constexpr std::string_view addonPrefix = "Nerova";

std::string lastPathPart(const std::string& name) {
  const auto slash = name.find_last_of("\\/");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// A space goes in only where a capital follows a non-capital, so a run of capitals stays together:
// "RCSPod" gives "rcspod". The unsigned char casts keep bytes above 127 valid for the cctype
// calls.
std::string splitAtCapitals(const std::string& name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (std::isupper(c) && i > 0 && !std::isupper(static_cast<unsigned char>(name[i - 1])))
      out += ' ';
    out += static_cast<char>(std::tolower(c));
  }
  return out;
}

std::string signedSpeed(double v_m_s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f m/s", std::fabs(v_m_s));
  return (v_m_s < 0 ? std::string(minusSign) : std::string()) + text;
}

// Falls back to the vessel's own name when the class name is empty or ends in a slash, which
// leaves no words.
std::string vesselWords(const EventRecord& event) {
  if (event.vesselClass.empty()) return event.vessel;
  const std::string words = partWords(event.vesselClass);
  return words.empty() ? event.vessel : words;
}

// Expects words from partWords(), since the add-on's raw names spell it "Shute" and would not
// match.
bool isChute(const std::string& words) {
  return words.find("chute") != std::string::npos;
}

// The text doubles as the grouping key in momentWords(), so 0.499 and 0.501 both read "at 50 %"
// and count together.
std::string engineLevel(double level) {
  if (level <= 0) return "off";
  if (level >= 1) return "on";
  char text[32];
  std::snprintf(text, sizeof text, "at %.0f %%", level * 100);
  return text;
}

}  // namespace

std::string partWords(const std::string& name) {
  std::string part = lastPathPart(name);
  if (const auto found = knownParts.find(part); found != knownParts.end()) return found->second;
  // The prefix is dropped only for the table lookup; "NerovaCargoPod" is not in the table and
  // becomes "nerova cargo pod".
  if (part.size() > addonPrefix.size() && part.starts_with(addonPrefix)) {
    const std::string rest = part.substr(addonPrefix.size());
    if (const auto found = knownParts.find(rest); found != knownParts.end()) return found->second;
  }
  return splitAtCapitals(part);
}

std::string eventWords(const EventRecord& event) {
  const std::string& e = event.event;
  if (e == "mesh_added" || e == "mesh_removed") {
    const std::string part = partWords(event.subject);
    if (e == "mesh_added") return part + (isChute(part) ? " out" : " shown");
    return part + (isChute(part) ? " cut away" : " gone");
  }
  if (e == "detach") return partWords(event.subject) + " off";
  // Index 0 reads as engine 1.
  if (e == "thruster_level")
    return "engine " + std::to_string(static_cast<long long>(event.index) + 1) + " " +
           engineLevel(event.value);
  if (e == "touchdown") return vesselWords(event) + " touchdown at " + signedSpeed(event.value);
  if (e == "landed") return vesselWords(event) + " at rest";
  if (e == "propellant_empty") return vesselWords(event) + " out of propellant";
  if (e == "key") return "key " + event.detail;
  return splitAtCapitals(e);
}

std::vector<std::string> momentWords(const std::vector<const EventRecord*>& moment) {
  std::vector<std::string> words;
  std::map<std::string, int> engines;  // level words -> how many engines
  std::vector<std::string> engineOrder;
  for (const EventRecord* event : moment) {
    if (event->event != "thruster_level") {
      words.push_back(eventWords(*event));
      continue;
    }
    const std::string level = engineLevel(event->value);
    // The count is known only after the whole moment is read, so the first engine at each level
    // leaves a marked placeholder. Two engines on, a door off and two more on give "4 engines on",
    // then the door.
    if (engines[level]++ == 0) {
      engineOrder.push_back(level);
      words.push_back("\x01" + level);  // placeholder, in order
    }
  }
  for (std::string& phrase : words) {
    if (phrase.empty() || phrase[0] != '\x01') continue;
    const std::string level = phrase.substr(1);
    const int count = engines[level];
    phrase =
        (count == 1 ? std::string("engine") : std::to_string(count) + " engines") + " " + level;
  }
  return words;
}

std::vector<std::vector<const EventRecord*>> momentsOf(const std::vector<EventRecord>& events) {
  std::vector<std::vector<const EventRecord*>> moments;
  for (std::size_t i = 0; i < events.size();) {
    std::vector<const EventRecord*> moment{&events[i]};
    std::size_t j = i + 1;
    // Times are compared with the moment's first event, so a chain of close events cannot stretch
    // it. Another vessel's event in between ends the group.
    while (j < events.size() && events[j].vessel == events[i].vessel &&
           std::abs(events[j].t_s - events[i].t_s) < sameMoment_s)
      moment.push_back(&events[j++]);
    moments.push_back(std::move(moment));
    i = j;
  }
  return moments;
}

}  // namespace sim::cli
