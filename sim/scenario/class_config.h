// A vessel class's configuration file, Config/Vessels/<Class>.cfg, as far as the host reads it:
// the `Module = name` line that names the module driving the class.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace sim {

// True for a name that may become part of a file name inside Config/ or Modules/: a plain
// name (no path separator, no "..") without control characters or a drive colon.
bool isSafeFileName(std::string_view name);

// The module name of class `className`, read from <configDir>/Vessels/<className>.cfg. Throws
// HostError when the class name is not a safe file name, when the file is missing or has no
// Module line, or when the module name is not a safe file name; the error names the cfg file
// and line where it has one.
std::string moduleOfClass(const std::filesystem::path& configDir, const std::string& className);

}  // namespace sim
