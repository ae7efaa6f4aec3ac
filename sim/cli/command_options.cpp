/*
 * Turns the text of command-line options into checked values: folders, scenario paths, a wind and
 * a step. An add-on root, wind or step that fails its check throws HostError, while a scenario
 * path that is not found is passed on for the load to report. The root has to be resolved first,
 * since the scenario lookup searches in it.
 */
#include "sim/cli/command_options.h"

#include <cstdio>
#include <system_error>

#include "sim/runtime/host_error.h"
#include "sim/runtime/line_fields.h"

namespace sim::cli {

bool isAddonRoot(const std::filesystem::path& root) {
  std::error_code error;
  // With the error_code overload, a missing or unreadable folder gives false instead of an
  // exception.
  return std::filesystem::is_directory(root / "Config", error) &&
         std::filesystem::is_directory(root / "Modules", error);
}

std::optional<std::filesystem::path> defaultAddonRoot() {
  std::error_code error;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  const auto prefix = exe.parent_path().parent_path();
  // The staged addon folder is tried first, so it wins when both candidates qualify.
  for (const auto& candidate : {prefix / "addon", prefix})
    if (isAddonRoot(candidate)) return candidate;
  return std::nullopt;
}

std::filesystem::path resolveAddonRoot(const std::string& given) {
  if (!given.empty()) {
    if (!isAddonRoot(given))
      throw HostError("not an add-on tree (no Config/ and Modules/ folders)", given);
    return given;
  }
  if (auto found = defaultAddonRoot()) return *found;
  throw HostError("no add-on tree next to the executable; name one with --root");
}

std::filesystem::path resolveScenarioPath(const std::string& given,
                                          const std::filesystem::path& root) {
  const std::filesystem::path path = given;
  std::error_code unreadable;  // the load names the file it cannot open
  // A path that exists relative to the working directory wins over one of the same name in the
  // add-on tree.
  if (std::filesystem::exists(path, unreadable) || path.is_absolute()) return path;
  if (std::filesystem::exists(root / path, unreadable)) return root / path;
  return path;
}

std::filesystem::path resolveScenario(const std::string& scenario,
                                      const std::filesystem::path& root) {
  return scenario.empty() ? root / defaultScenario : resolveScenarioPath(scenario, root);
}

flight::Wind parseWind(std::string_view text) {
  const std::size_t comma = text.find(',');
  // Without a comma this takes the whole text, and north stays empty, so "5" is refused even
  // though it is a number.
  const auto east = parseNumber(text.substr(0, comma));
  const auto north =
      comma == std::string_view::npos ? std::nullopt : parseNumber(text.substr(comma + 1));
  if (!east || !north)
    throw HostError("bad --wind " + quotedToken(text) + ": want E,N in m/s, such as 5,-2.5");
  return {*east, *north};
}

void checkStep(double dt_s) {
  // Written as a negated range because NaN fails both comparisons and is thus refused; dt_s <
  // minStep_s || dt_s > maxStep_s would let it through.
  if (!(dt_s >= minStep_s && dt_s <= maxStep_s))
    throw HostError("bad --dt " + secondsText(dt_s) + ": want a step from " +
                    secondsText(minStep_s) + " to " + secondsText(maxStep_s) + " s");
}

std::string secondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", seconds);
  return text;
}

}  // namespace sim::cli
