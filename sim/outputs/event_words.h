// Flight events in plain words, as a reader of a chart or a replay wants them: "brake chute
// out", "hatch door off", "4 engines on", "capsule touchdown at −18.2 m/s". Parts and vessels
// are named by what they are (from the mesh's or the vessel class's name), not by file names.
#pragma once

#include <string>
#include <vector>

#include "sim/outputs/event_recorder.h"

namespace sim::cli {

// What a mesh or vessel class name says in words: "Nerova\BrakeShute" -> "brake chute",
// "NerovaReentryShield" -> "heat shield"; a name the add-on does not know is split at its
// capitals ("CargoPod" -> "cargo pod").
std::string partWords(const std::string& name);

// One event in words.
std::string eventWords(const EventRecord& event);

// The events of one moment, in order; engines that change together are one phrase.
std::vector<std::string> momentWords(const std::vector<const EventRecord*>& moment);

// The flight's events grouped by moment: runs of events of one vessel within `sameTime_s`.
inline constexpr double sameMoment_s = 1e-6;
std::vector<std::vector<const EventRecord*>> momentsOf(const std::vector<EventRecord>& events);

}  // namespace sim::cli
