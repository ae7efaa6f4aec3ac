/*
 * Module paths hang off addonDir, which rereads the environment on each call and prefers it to the
 * built-in default.
 */
#include "tests/support/addon_paths.h"

#include <cstdlib>

#include "sim/runtime/module.h"

namespace test {

std::filesystem::path addonDir() {
  if (const char* fromEnvironment = std::getenv("NEROVA_ADDON_DIR")) return fromEnvironment;
  return NEROVA_ADDON_DIR_DEFAULT;
}

std::filesystem::path modulePath(const std::string& name) {
  return modulesDir() / sim::Module::fileName(name);
}

}  // namespace test
