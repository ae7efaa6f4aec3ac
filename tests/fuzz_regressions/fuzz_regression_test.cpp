// Every committed reproducer and seed of the scenario fuzz targets, fed as the fuzz targets
// feed them: none may crash, hang, leak or trip a sanitizer, and a file the host saves after
// one of them must load again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/scenario_inputs.h"
#include "tests/support/addon_paths.h"

namespace fs = std::filesystem;

namespace {

struct FuzzTarget {
  const char* name;  // the folder of its inputs
  std::function<void(std::string_view, const fs::path&)> feed;
};

const FuzzTarget targets[] = {
    {"capsule_state", fuzz::feedCapsuleBlock},
    {"shell_state", fuzz::feedShellBlock},
    {"scenario_file", fuzz::feedScenarioText},
};

void PrintTo(const FuzzTarget& target, std::ostream* out) {
  *out << target.name;
}

std::string contentsOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<fs::path> inputsIn(const fs::path& folder) {
  std::vector<fs::path> files;
  if (fs::is_directory(folder))
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.is_regular_file()) files.push_back(entry.path());
  return files;
}

class FuzzInputs : public testing::TestWithParam<FuzzTarget> {};

TEST_P(FuzzInputs, SeedsAndReproducersAreReadSafely) {
  std::vector<fs::path> files = inputsIn(fs::path(NEROVA_FUZZ_SEEDS) / GetParam().name);
  ASSERT_FALSE(files.empty()) << "no seeds for " << GetParam().name;
  for (const fs::path& reproducer : inputsIn(fs::path(NEROVA_FUZZ_REPRODUCERS) / GetParam().name))
    files.push_back(reproducer);
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    GetParam().feed(contentsOf(file), test::addonDir());
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzInputs, testing::ValuesIn(targets),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
