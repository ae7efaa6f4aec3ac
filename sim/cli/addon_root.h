// Where the add-on tree (Config/, Modules/, Scenarios/) is.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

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

}  // namespace sim::cli
