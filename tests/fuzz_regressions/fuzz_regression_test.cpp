// Every committed reproducer and seed of the scenario fuzz targets, fed as the fuzz targets
// feed them: none may crash, hang, leak or trip a sanitizer, and a file the host saves after
// one of them must load again.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/mesh_inputs.h"
#include "fuzz/scenario_inputs.h"
#include "sim/flight/atmosphere.h"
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
    {"mesh_file", [](std::string_view text, const fs::path&) { fuzz::feedMeshText(text); }},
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

// Found from a block without RPOS: the vessel starts at the planet's centre, its state turns
// to NaN within a step, and the air at a NaN altitude was looked up at a cell index far outside
// the pressure grid. The air there is not a number, read from inside the table.
TEST(FuzzFindings, AirAtNoAltitudeIsNotANumber) {
  const double noAltitude_m = std::numeric_limits<double>::quiet_NaN();
  const sim::flight::AtmosphereSample air = sim::flight::earthAtmosphere(noAltitude_m, {});
  EXPECT_TRUE(std::isnan(air.pressure_Pa));
  EXPECT_TRUE(std::isnan(air.density_kg_m3));
}

}  // namespace
