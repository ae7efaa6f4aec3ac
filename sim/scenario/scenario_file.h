// Whole scenario files: the ship list between BEGIN_SHIPS and END_SHIPS, one "name:class"
// block per vessel ending at END, and every other section kept as it was. Loading creates each
// vessel through its class's configuration and module and hands it its block; saving writes
// every vessel of the simulation through its module's save callback.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/runtime/simulation.h"

namespace sim {

// One vessel's block as it stands in the file.
struct VesselBlock {
  std::string name;
  std::string className;
  int headerLine = 0;              // file line of "name:class"
  std::vector<std::string> lines;  // the raw lines between the header and END
};

// A scenario file's text, split: the ship list, and the lines around it kept verbatim (line
// ends dropped). The simulation clock, when the file carries it, is read from the
// BEGIN_ENVIRONMENT section: "Date MJD <days>" and "SimTime <seconds>".
struct ScenarioDocument {
  std::string file;  // as named in messages
  std::vector<std::string> linesBeforeShips;
  std::vector<VesselBlock> vessels;
  std::vector<std::string> linesAfterShips;
  std::optional<double> mjd;     // any finite number of days
  std::optional<double> time_s;  // seconds, >= 0
  int mjdLine = 0;               // the file lines of the two, 0 when absent
  int timeLine = 0;
  // What the load noticed without refusing the file, such as tanks that start empty.
  std::vector<std::string> warnings;
};

// Splits scenario text; throws HostError naming `fileName` and the line on a file with no
// BEGIN_SHIPS line, a block without END, a header that is not "name:class", two vessels of one
// name, a ship list without END_SHIPS, or a clock line that does not read (see
// ScenarioDocument). A UTF-8 byte-order mark at the very start is dropped. Creates nothing.
ScenarioDocument parseScenarioText(std::string_view text, std::string fileName);

// Reads `file`, then creates its vessels in `simulation`: for each block, the class's module
// named by <addonRoot>/Config/Vessels/<Class>.cfg is loaded through simulation.module() (so the
// simulation's modules folder should be <addonRoot>/Modules), the vessel is created
// (ovcInit, clbkSetClassCaps), its block is handed to clbkLoadStateEx, and the host lines read
// from it are applied. Once every vessel exists, ATTACHED lines are resolved, then each vessel
// gets clbkPostCreation, and the clock is set when the file carries it.
// Throws HostError with file and line when the file cannot be read or used (unknown class,
// missing cfg or module, a path in a class or module name, an ATTACHED line naming no vessel
// or a missing attachment); the vessels created so far are destroyed again.
ScenarioDocument loadScenario(Simulation& simulation, const std::filesystem::path& file,
                              const std::filesystem::path& addonRoot);
// The same for text already in memory; `fileName` names it in messages.
ScenarioDocument loadScenarioText(Simulation& simulation, std::string_view text,
                                  std::string fileName, const std::filesystem::path& addonRoot);

// The scenario text of every vessel of the simulation, in creation order, inside the sections
// of `document` (a default document gives a file of an environment and a ship list). Each
// block is "name:class", the module's clbkSaveState, "END". The environment carries the
// simulation's clock.
std::string scenarioText(Simulation& simulation, const ScenarioDocument& document);

// The largest share of a step by which the clock's rounding may lengthen or shorten it.
inline constexpr double clockStepTolerance = 1e-3;

// Refuses a clock that a step of dt_s would not advance, at any time from the simulation's
// clock up to end_s: the time in seconds must move by dt_s to within clockStepTolerance, the
// date must move at all. Throws HostError at the file's SimTime or Date MJD line.
void refuseStuckClock(const ScenarioDocument& document, const Simulation& simulation, double dt_s,
                      double end_s);

// Writes scenarioText to a temporary file beside `target` and renames it over the target only
// when complete, so that a failed write leaves the target as it was. Throws HostError naming
// the target on failure. Not in the Windows build.
void saveScenario(Simulation& simulation, const ScenarioDocument& document,
                  const std::filesystem::path& target);

}  // namespace sim
