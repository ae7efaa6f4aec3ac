// Where the tests find the staged add-on tree and its plug-ins.
#pragma once

#include <filesystem>
#include <string>

namespace test {

std::filesystem::path addonDir();
inline std::filesystem::path modulesDir() {
  return addonDir() / "Modules";
}
std::filesystem::path modulePath(const std::string& name);

}  // namespace test
