/*
 * Finds the add-on tree from the location of the running executable, accepting a folder only if it
 * holds both Config and Modules.
 */
#include "sim/cli/addon_root.h"

#include <system_error>

namespace sim::cli {

bool isAddonRoot(const std::filesystem::path& root) {
  std::error_code error;
  return std::filesystem::is_directory(root / "Config", error) &&
         std::filesystem::is_directory(root / "Modules", error);
}

std::optional<std::filesystem::path> defaultAddonRoot() {
  std::error_code error;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  // Drops the file name, then its folder: /opt/sim/bin/tool gives /opt/sim.
  const auto prefix = exe.parent_path().parent_path();
  for (const auto& candidate : {prefix / "addon", prefix})
    if (isAddonRoot(candidate)) return candidate;
  return std::nullopt;
}

}  // namespace sim::cli
