// Files the host reads whole: scenarios, meshes, class configurations, a sweep's dispersions
// and tables. Only a regular file is read. A folder, a FIFO or a device (/dev/zero, a
// terminal) is refused before anything reads from it, so that a command neither waits for a
// writer that never comes nor reads without end.
#pragma once

#include <filesystem>
#include <string>

namespace sim {

// Throws HostError naming `file`, "cannot open <what>: <reason>", when it is missing, cannot
// be looked at, or is not a regular file (through any links).
void requireRegularFile(const std::filesystem::path& file, const std::string& what);

// The whole of a regular file. Throws HostError as requireRegularFile does, and "cannot read
// <what>" when reading fails.
std::string readInputFile(const std::filesystem::path& file, const std::string& what);

}  // namespace sim
