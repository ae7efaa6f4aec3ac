// What the commands share: where the add-on tree (Config/, Modules/, Scenarios/) is, which
// scenario a command flies, and the checks of the options they have in common.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "sim/flight/wind.h"
#include "sim/outputs/terminal_text.h"
#include "sim/runtime/host_error.h"

namespace sim::cli {

// The tree next to the running executable: the build's staged tree (<build>/addon beside
// <build>/bin) or the install tree (<prefix> above <prefix>/bin). Empty when neither exists.
std::optional<std::filesystem::path> defaultAddonRoot();

// The tree named by --root, or when `given` is empty the default one. Throws HostError when the
// named folder is no add-on tree or when there is no default.
std::filesystem::path resolveAddonRoot(const std::string& given);

// A scenario named on the command line: the path as given when it exists (or is absolute),
// else its place in the add-on tree (Scenarios/Nerova/MainChute.scn); as given when neither
// exists, for the load to name what it cannot open.
std::filesystem::path resolveScenarioPath(const std::string& given,
                                          const std::filesystem::path& root);

// True when `root` holds Config/ and Modules/.
bool isAddonRoot(const std::filesystem::path& root);

inline constexpr double maxFlight_s = 3600;
// The range of --dt: above it the flight model's integration is no longer stable; below it the
// longest flight takes more steps than a run should.
inline constexpr double minStep_s = 1e-4;
inline constexpr double maxStep_s = 0.05;

// Throws HostError for a --dt outside [minStep_s, maxStep_s] (NaN and infinity included).
void checkStep(double dt_s);

// A file named by its path or by its place in the add-on tree; empty: the default descent.
std::filesystem::path resolveScenario(const std::string& scenario,
                                      const std::filesystem::path& root);

// Parses "E,N" (m/s towards the east, towards the north). Throws HostError on bad text.
flight::Wind parseWind(std::string_view text);
inline constexpr const char* defaultScenario = "Scenarios/Nerova/Descent.scn";

// Seconds as a short text (%g): 0.01, 3600.
std::string secondsText(double seconds);

// Runs a command's body: a HostError becomes its message and exit code 2, any other failure
// an internal failure and exit code 1. Every message goes through terminalText, so that no
// control byte of a name or a token reaches the terminal.
template <class F>
int guarded(const char* command, std::ostream& err, F&& f) {
  try {
    return f();
  } catch (const HostError& error) {
    err << (error.file().empty() ? std::string("nerova-sim ") + command + ": " : "")
        << terminalText(error.where()) << "\n";
    return 2;
  } catch (const std::exception& error) {
    err << "nerova-sim: internal failure: " << terminalText(error.what()) << "\n";
    return 1;
  }
}

}  // namespace sim::cli
