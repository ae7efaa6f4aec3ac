// The flight recorder's settings, read from environment variables, since the simulator gives
// a plug-in no arguments of its own:
//   NEROVA_RECORDER_TRACE   the trace CSV (default nerova-trace.csv)
//   NEROVA_RECORDER_EVENTS  the events, JSON Lines (default nerova-events.jsonl)
//   NEROVA_RECORDER_EVERY   steps between trace rows, a whole number >= 1 (default 10)
//   NEROVA_RECORDER_SAVE    scenarios to save on the way: T:NAME[,T:NAME...], the first step
//                           at or past T seconds from the start saved as Scenarios/NAME.scn
// Relative paths are relative to the simulator's working folder.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace oracle {

struct ScenarioSave {
  double t_s = 0;    // from the start of the flight
  std::string name;  // under Scenarios/, without .scn
};

struct RecorderConfig {
  std::string tracePath = "nerova-trace.csv";
  std::string eventsPath = "nerova-events.jsonl";
  long every = 10;
  std::vector<ScenarioSave> saves;  // in the order of their times
};

// A setting that cannot be used; the message names the variable and what it wants.
class ConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The value of an environment variable, none when unset.
using Lookup = std::function<std::optional<std::string>(const char* name)>;

RecorderConfig readConfig(const Lookup& lookup);
// The process's own environment.
std::optional<std::string> environmentValue(const char* name);

}  // namespace oracle
