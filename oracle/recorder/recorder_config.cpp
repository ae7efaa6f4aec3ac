/*
 * Builds the recorder's configuration from a lookup function, which lets a caller supply values
 * from somewhere other than the process environment. An unset variable keeps its default, while a
 * value that is set but unusable throws ConfigError with the variable's name. Settings are read in
 * a fixed order, so the first bad one is the one reported.
 */
#include "oracle/recorder/recorder_config.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace oracle {
namespace {

constexpr const char* traceVariable = "NEROVA_RECORDER_TRACE";
constexpr const char* eventsVariable = "NEROVA_RECORDER_EVENTS";
constexpr const char* everyVariable = "NEROVA_RECORDER_EVERY";
constexpr const char* saveVariable = "NEROVA_RECORDER_SAVE";

// The whole text must be used up: "10x" stops early and fails, as do an empty text, a leading
// space or '+', and a number too large for the type.
template <class Number>
bool parseWhole(const std::string& text, Number& value) {
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value);
  return result.ec == std::errc() && result.ptr == end;
}

bool parseSeconds(const std::string& text, double& value) {
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value);
  // from_chars also accepts "inf" and "nan", which are no use as a time, hence the finite check.
  return !text.empty() && result.ec == std::errc() && result.ptr == end && std::isfinite(value);
}

// Unset and empty differ: unset gives the fallback, empty is an error.
std::string pathSetting(const Lookup& lookup, const char* variable, std::string fallback) {
  const auto value = lookup(variable);
  if (!value) return fallback;
  if (value->empty()) throw ConfigError(std::string(variable) + " is empty: want a file path");
  return *value;
}

long everySetting(const Lookup& lookup) {
  const auto value = lookup(everyVariable);
  if (!value) return RecorderConfig{}.every;
  long every = 0;
  if (!parseWhole(*value, every) || every < 1)
    throw ConfigError(std::string(everyVariable) + "=" + *value +
                      ": want a whole number of steps >= 1");
  return every;
}

// A scenario name stays under Scenarios/: relative, no "..", no drive, no extension needed.
bool isScenarioName(const std::string& name) {
  if (name.empty() || name.front() == '/' || name.front() == '\\') return false;
  if (name.find(':') != std::string::npos) return false;
  std::size_t start = 0;
  // `<=` gives a name ending in a slash one more round with an empty part, so "Nerova/" is
  // refused, as is "a//b".
  while (start <= name.size()) {
    const std::size_t end = std::min(name.find_first_of("/\\", start), name.size());
    const std::string part = name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

ScenarioSave parseSave(const std::string& item) {
  const std::string bad = std::string(saveVariable) + ": '" + item + "': ";
  // Splits at the first colon; a second one ends up in the name, where isScenarioName refuses it.
  const std::size_t colon = item.find(':');
  if (colon == std::string::npos) throw ConfigError(bad + "want T:NAME, e.g. 120:Nerova/Mid");
  ScenarioSave save;
  save.name = item.substr(colon + 1);
  if (!parseSeconds(item.substr(0, colon), save.t_s) || save.t_s < 0)
    throw ConfigError(bad + "the time wants seconds >= 0");
  if (!isScenarioName(save.name))
    throw ConfigError(bad + "the name wants a relative path under Scenarios/, without '..'");
  return save;
}

std::vector<ScenarioSave> saveSetting(const Lookup& lookup) {
  std::vector<ScenarioSave> saves;
  const auto value = lookup(saveVariable);
  if (!value) return saves;
  std::size_t start = 0;
  // "10:A,20:B" yields the items at 0 and 5, then start becomes 10, past the size of 9. An empty
  // value or a trailing comma yields an empty item, which parseSave rejects.
  while (start <= value->size()) {
    const std::size_t end = std::min(value->find(',', start), value->size());
    saves.push_back(parseSave(value->substr(start, end - start)));
    start = end + 1;
  }
  // The recorder steps through the saves with one index and stops at the first not yet due, so
  // they must be sorted by time. Saves with equal times keep the order they were written in.
  std::stable_sort(saves.begin(), saves.end(),
                   [](const ScenarioSave& a, const ScenarioSave& b) { return a.t_s < b.t_s; });
  return saves;
}

}  // namespace

RecorderConfig readConfig(const Lookup& lookup) {
  RecorderConfig config;
  config.tracePath = pathSetting(lookup, traceVariable, config.tracePath);
  config.eventsPath = pathSetting(lookup, eventsVariable, config.eventsPath);
  // Compares the final paths, defaults included, as plain text, so two spellings of one file are
  // not recognised as the same.
  if (config.tracePath == config.eventsPath)
    throw ConfigError(std::string(traceVariable) + " and " + eventsVariable +
                      " name the same file: " + config.tracePath);
  config.every = everySetting(lookup);
  config.saves = saveSetting(lookup);
  return config;
}

std::optional<std::string> environmentValue(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace oracle
