// The scenario written as a file, through the POSIX output files (not in the Windows build,
// which has no command line).
#include "sim/runtime/output_file.h"
#include "sim/scenario/scenario_file.h"

namespace sim {

void saveScenario(Simulation& simulation, const ScenarioDocument& document,
                  const std::filesystem::path& target) {
  OutputFile file(target);
  file.write(scenarioText(simulation, document));
  file.commit();
}

}  // namespace sim
