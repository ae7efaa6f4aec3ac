/*
 * Reads scenario text into a document, creates its vessels in a simulation, and writes a
 * simulation back as text. TextSplitter cuts the text into the lines before the ship list, the
 * vessel blocks and the lines after it. loadScenarioText then finds every module, creates the
 * vessels, attaches them, runs the post-creation callbacks and sets the clock last. Until that
 * point CreatedVessels destroys what the load made if an error is thrown. scenarioText keeps the
 * document's outer lines but takes clock and vessels from the simulation.
 */
#include "sim/scenario/scenario_file.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <unordered_map>

#include "sim/runtime/attachments.h"
#include "sim/runtime/host_error.h"
#include "sim/runtime/host_state_lines.h"
#include "sim/runtime/input_file.h"
#include "sim/runtime/line_fields.h"
#include "sim/runtime/scenario_block.h"
#include "sim/runtime/vessel_status.h"
#include "sim/runtime/world_step.h"
#include "sim/scenario/class_config.h"

namespace sim {
namespace {

constexpr std::string_view beginShips = "BEGIN_SHIPS";
constexpr std::string_view endShips = "END_SHIPS";
constexpr std::string_view beginEnvironment = "BEGIN_ENVIRONMENT";
constexpr std::string_view endEnvironment = "END_ENVIRONMENT";

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::toupper(static_cast<unsigned char>(x)) ==
           std::toupper(static_cast<unsigned char>(y));
  });
}

// A cleaned line is the keyword, letter case ignored.
bool isKeywordLine(std::string_view raw, std::string_view keyword) {
  return equalsIgnoringCase(cleanScenarioLine(raw), keyword);
}

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  // "a\r\nb\n" gives "a" and "b": after the last newline the text is empty, so no blank line is
  // added. Blank lines in between are kept, which makes index + 1 the line's number in the file.
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// A UTF-8 byte-order mark that an editor put at the start of the file is no part of its text.
std::string_view withoutByteOrderMark(std::string_view text) {
  constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
  if (text.starts_with(byteOrderMark)) text.remove_prefix(byteOrderMark.size());
  return text;
}

// ---- The clock lines of the environment section ----

enum class ClockLine { none, mjd, time };

// "Date MJD <days>" or "SimTime <seconds>", by their leading words.
ClockLine clockLineOf(const std::vector<std::string_view>& fields) {
  // The number itself is not looked at, so a clock line with a bad value is still recognised and
  // then refused by clockValue, not passed over.
  if (fields.size() >= 2 && equalsIgnoringCase(fields[0], "Date") &&
      equalsIgnoringCase(fields[1], "MJD"))
    return ClockLine::mjd;
  if (!fields.empty() && equalsIgnoringCase(fields[0], "SimTime")) return ClockLine::time;
  return ClockLine::none;
}

ClockLine clockLineOf(std::string_view raw) {
  return clockLineOf(splitFields(cleanScenarioLine(raw)));
}

// The one number after the line's leading words; any other count of fields is refused.
double clockValue(const std::vector<std::string_view>& fields, std::size_t words,
                  std::string_view what, double min) {
  // clockLineOf has matched the leading words, so there are at least `words` fields and the
  // subtraction cannot wrap. "Date MJD 51544 0.5" has 4 fields against words = 2 and is refused
  // with "found 2 fields".
  if (fields.size() != words + 1)
    throw HostError(std::string(what) + ": want one number, found " +
                    std::to_string(fields.size() - words) + " fields");
  return readNumber(fields[words], what, min);
}

struct Section {
  std::size_t begin = 0;  // index of BEGIN_ENVIRONMENT
  std::size_t end = 0;    // index of END_ENVIRONMENT
};

// Pairs the first BEGIN_ENVIRONMENT with the first END_ENVIRONMENT after it. An empty result means
// either no section or an unclosed one; readClock calls refuseUnclosedEnvironment to tell them
// apart.
std::optional<Section> environmentSection(const std::vector<std::string>& lines) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!isKeywordLine(lines[i], beginEnvironment)) continue;
    for (std::size_t j = i + 1; j < lines.size(); ++j)
      if (isKeywordLine(lines[j], endEnvironment)) return Section{i, j};
    return std::nullopt;
  }
  return std::nullopt;
}

// The clock lines of the environment section; a line that does not read is refused with its
// file line (the lines before the ship list start at the file's first line).
// An environment section that no END_ENVIRONMENT closes before the ship list is refused: its
// lines would be read as the clock by whichever END_ENVIRONMENT came later, the save's own.
void refuseUnclosedEnvironment(const ScenarioDocument& document) {
  // Called when no closed section was found, so a BEGIN_ENVIRONMENT met here has no end.
  const std::vector<std::string>& lines = document.linesBeforeShips;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (isKeywordLine(lines[i], beginEnvironment))
      throw HostError("BEGIN_ENVIRONMENT has no END_ENVIRONMENT before BEGIN_SHIPS", document.file,
                      static_cast<int>(i) + 1);
}

void readClock(ScenarioDocument& document) {
  const auto section = environmentSection(document.linesBeforeShips);
  if (!section) {
    refuseUnclosedEnvironment(document);
    return;
  }
  for (std::size_t i = section->begin + 1; i < section->end; ++i) {
    // `fields` holds views into this string, so it has to stay alive as long as they are used.
    const std::string line = cleanScenarioLine(document.linesBeforeShips[i]);
    const std::vector<std::string_view> fields = splitFields(line);
    const int lineNumber = static_cast<int>(i) + 1;
    try {
      switch (clockLineOf(fields)) {
        case ClockLine::mjd:
          // A date may be negative, so its floor is the lowest double, while that of SimTime is 0.
          // If a clock line occurs twice, the later one replaces both the value and the line
          // number.
          document.mjd = clockValue(fields, 2, "Date MJD", std::numeric_limits<double>::lowest());
          document.mjdLine = lineNumber;
          break;
        case ClockLine::time:
          document.time_s = clockValue(fields, 1, "SimTime", 0);
          document.timeLine = lineNumber;
          break;
        case ClockLine::none:
          break;
      }
    } catch (const HostError& error) {
      throw HostError(error.what(), document.file, lineNumber);
    }
  }
}

// The distance from |value| to the next larger double: the clock's resolution there.
double resolutionAt(double value) {
  // At 1e9 the step is 2^-23, about 1.2e-7; it doubles at each power of two.
  const double magnitude = std::fabs(value);
  return std::nextafter(magnitude, std::numeric_limits<double>::infinity()) - magnitude;
}

std::string exact(double value) {
  char buffer[64];
  // 17 significant digits are enough for a double to read back as the same value.
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  return buffer;
}

// The lines before the ship list with the environment's clock lines replaced by the
// simulation's clock; an environment section is added when there is none.
std::vector<std::string> withClock(std::vector<std::string> lines, const Simulation& simulation) {
  const std::vector<std::string> clock = {"  Date MJD " + exact(simulation.mjd),
                                          "  SimTime " + exact(simulation.time_s)};
  auto section = environmentSection(lines);
  if (!section) {
    lines.emplace_back(beginEnvironment);
    lines.insert(lines.end(), clock.begin(), clock.end());
    lines.emplace_back(endEnvironment);
    lines.emplace_back();
    return lines;
  }
  // The new clock lines go directly after BEGIN_ENVIRONMENT. A section holding an old date and one
  // other line comes out as BEGIN_ENVIRONMENT, new date, new SimTime, the other line,
  // END_ENVIRONMENT.
  std::vector<std::string> out(lines.begin(), lines.begin() + section->begin + 1);
  out.insert(out.end(), clock.begin(), clock.end());
  for (std::size_t i = section->begin + 1; i < lines.size(); ++i) {
    // The bound on i limits the removal to the section; a line with the same words after it is
    // kept.
    if (i < section->end && clockLineOf(lines[i]) != ClockLine::none) continue;
    out.push_back(lines[i]);
  }
  return out;
}

// ---- Splitting the file ----

class TextSplitter {
 public:
  TextSplitter(std::string_view text, std::string fileName)
      : lines_(splitLines(withoutByteOrderMark(text))),
        fileName_(std::move(fileName)),
        onlyCarriageReturns_(text.find('\n') == std::string_view::npos &&
                             text.find('\r') != std::string_view::npos) {}

  // Works through the lines once with the cursor next_, so a splitter serves for a single call.
  // The clock is read after the ship list, so a fault in the list is reported first.
  ScenarioDocument split() {
    ScenarioDocument document;
    document.file = fileName_;
    while (next_ < lines_.size() && !isKeywordLine(lines_[next_], beginShips))
      document.linesBeforeShips.push_back(lines_[next_++]);
    if (next_ == lines_.size()) refuseWithoutShipList();
    readShipList(document);
    readClock(document);
    return document;
  }

 private:
  int lineNumber(std::size_t index) const { return static_cast<int>(index) + 1; }
  [[noreturn]] void fail(const std::string& message, std::size_t index) const {
    throw HostError(message, fileName_, lineNumber(index));
  }

  [[noreturn]] void refuseWithoutShipList() const {
    std::string message = "no ship list: the file has no " + std::string(beginShips) + " line";
    if (onlyCarriageReturns_) message += " (its lines end in a bare carriage return)";
    throw HostError(message, fileName_);
  }

  void readShipList(ScenarioDocument& document) {
    // Kept so that a list without an end is reported at its BEGIN_SHIPS line, not at the end of
    // the file.
    const std::size_t begin = next_++;
    while (next_ < lines_.size()) {
      const std::string line = cleanScenarioLine(lines_[next_]);
      if (line.empty()) {
        ++next_;
      } else if (equalsIgnoringCase(line, endShips)) {
        // The lines after the list are kept raw, so scenarioText can write them back unchanged.
        document.linesAfterShips.assign(lines_.begin() + static_cast<long>(next_) + 1,
                                        lines_.end());
        return;
      } else {
        addBlock(document, readBlock(line));
      }
    }
    fail("ship list has no " + std::string(endShips), begin);
  }

  VesselBlock readBlock(const std::string& header) {
    const std::size_t headerIndex = next_++;
    // The first colon divides name and class. Without a colon both stay empty and fail the same
    // check as a header with an empty half.
    const auto colon = header.find(':');
    VesselBlock block;
    block.headerLine = lineNumber(headerIndex);
    if (colon != std::string::npos) {
      block.name = trimmed(header.substr(0, colon));
      block.className = trimmed(header.substr(colon + 1));
    }
    if (block.name.empty() || block.className.empty())
      fail("expected a vessel as 'name:class', found " + quotedToken(header), headerIndex);
    while (next_ < lines_.size()) {
      const std::string line = cleanScenarioLine(lines_[next_]);
      if (isEndLine(line)) {
        ++next_;
        return block;
      }
      // Stops a block that lacks its END from swallowing the end of the list; the error then
      // points to the block's header.
      if (equalsIgnoringCase(line, endShips)) break;
      block.lines.push_back(lines_[next_++]);
    }
    fail("block of vessel " + quotedToken(block.name) + " has no END", headerIndex);
  }

  void addBlock(ScenarioDocument& document, VesselBlock block) {
    // emplace leaves an existing entry alone, so on a duplicate `first` still gives the line of
    // the earlier vessel. Names that differ in letter case count as different here.
    const auto [first, added] = headerLines_.emplace(block.name, block.headerLine);
    if (!added)
      throw HostError("a second vessel named " + quotedToken(block.name) + " (first at line " +
                          std::to_string(first->second) + ")",
                      fileName_, block.headerLine);
    document.vessels.push_back(std::move(block));
  }

  std::vector<std::string> lines_;
  std::string fileName_;
  // Such a text splits into one single line in which BEGIN_SHIPS is not found; the flag lets the
  // error message give the reason.
  bool onlyCarriageReturns_;
  std::unordered_map<std::string, int> headerLines_;  // of each vessel name so far
  // Index of the next unread line, moved on by split, readShipList and readBlock in turn.
  std::size_t next_ = 0;
};

// ---- Creating the vessels ----

// The vessels of one load: destroyed again unless the load completes.
class CreatedVessels {
 public:
  explicit CreatedVessels(Simulation& simulation) : simulation_(simulation) {}
  ~CreatedVessels() {
    // keep() empties the list, so a completed load destroys nothing here. After a failure the
    // newest vessel goes first.
    for (auto it = vessels_.rbegin(); it != vessels_.rend(); ++it) simulation_.destroyVessel(**it);
  }
  CreatedVessels(const CreatedVessels&) = delete;
  CreatedVessels& operator=(const CreatedVessels&) = delete;

  void add(Vessel& vessel) { vessels_.push_back(&vessel); }
  const std::vector<Vessel*>& all() const { return vessels_; }
  void keep() { vessels_.clear(); }

 private:
  Simulation& simulation_;
  std::vector<Vessel*> vessels_;
};

// A vessel of the load with what its block said.
struct LoadedVessel {
  Vessel* vessel = nullptr;
  // Held by pointer because the status is given the reader's address, which must not change when
  // the LoadedVessel moves into the vector. Declared before the status, it is also destroyed after
  // it.
  std::unique_ptr<ScenarioBlockReader> block;
  std::unique_ptr<VesselStatus> status;
};

// A cause that knows its line within the file keeps it; any other is placed at the block.
HostError atBlock(const HostError& cause, const ScenarioDocument& document,
                  const VesselBlock& block) {
  // An error with a line but no file comes from the block's own lines, so it gets the scenario's
  // file name and keeps its line. One from a class configuration has its own file; where() puts
  // that in the message, and the error is placed at the block's header.
  if (cause.file().empty() && cause.line() > 0)
    return HostError("vessel " + quotedToken(block.name) + ": " + cause.what(), document.file,
                     cause.line());
  return HostError("vessel " + quotedToken(block.name) + ": " + cause.where(), document.file,
                   block.headerLine);
}

Module& moduleOf(Simulation& simulation, const std::filesystem::path& addonRoot,
                 const ScenarioDocument& document, const VesselBlock& block) {
  try {
    return simulation.module(moduleOfClass(addonRoot / "Config", block.className));
  } catch (const HostError& error) {
    throw atBlock(error, document, block);
  }
}

LoadedVessel createFromBlock(Simulation& simulation, Module& module, const VesselBlock& block,
                             CreatedVessels& created, std::vector<std::string>& warnings,
                             double mjd) {
  LoadedVessel loaded;
  loaded.vessel = &simulation.createVessel(block.name, block.className, module);
  // Registered straight after creation, so the vessel is destroyed again if any later step throws.
  created.add(*loaded.vessel);
  // The block's first line follows its header, hence the + 1 for the line numbers in errors.
  loaded.block = std::make_unique<ScenarioBlockReader>(block.lines, block.headerLine + 1);
  loaded.status = std::make_unique<VesselStatus>(loaded.block.get());
  Vessel& vessel = *loaded.vessel;
  simulation.dispatch(&vessel, [&] {
    if (VESSEL2* callbacks = vessel.callbacks()) {
      // A module with callbacks takes over the whole block; the host's lines are then read only as
      // far as the module hands them on.
      callbacks->clbkLoadStateEx(loaded.block.get(), loaded.status.get());
      return;
    }
    char* line = nullptr;  // no callbacks: the host reads its own lines
    while (loaded.block->next(line)) parseHostStateLine(vessel, line, loaded.status.get());
  });
  // An error noted while the lines were read is thrown here, after the callback has returned. Its
  // empty file name lets atBlock add the scenario's.
  if (const auto& error = loaded.status->error)
    throw HostError(error->message, {}, error->lineNumber);
  // The Earth frame comes from the scenario's date passed in as mjd, because simulation.mjd is not
  // set until the load is complete.
  applyVesselStatus(vessel, *loaded.status, warnings, flight::earthFrameAt(mjd));
  return loaded;
}

// The n-th attachment of the vessel among those to a parent (toParent) or to children.
Attachment* nthAttachment(const Vessel& vessel, bool toParent, int n) {
  if (n < 0) return nullptr;
  // n counts down only on attachments of the wanted direction. With directions parent, child,
  // child, a call for children with n = 1 passes the second entry and returns the third.
  for (const auto& att : vessel.attachments)
    if (att->toParent == toParent && n-- == 0) return att.get();
  return nullptr;
}

// True when `vessel` hangs, directly or through others, on `ancestor`.
bool hangsOn(const Vessel& vessel, const Vessel& ancestor) {
  // Each round moves from a vessel to its carrier and ends at one without a parent link.
  for (const Vessel* v = &vessel; const Attachment* link = v->parentLink();) {
    v = link->mate->owner;
    if (v == &ancestor) return true;
  }
  return false;
}

// 0 for a free vessel, 1 for its rider, 2 for a rider on that rider.
int depthOf(const Vessel& vessel) {
  int depth = 0;
  for (const Vessel* v = &vessel; const Attachment* link = v->parentLink(); ++depth)
    v = link->mate->owner;
  return depth;
}

// Makes all its checks before attachChild, so a refused line changes no link.
void attachFromLine(Simulation& simulation, const ScenarioDocument& document, Vessel& child,
                    const AttachedLine& line) {
  auto fail = [&](const std::string& message) {
    throw HostError("vessel " + quotedToken(child.name) + ": " + message, document.file,
                    line.lineNumber);
  };
  // All vessels of the file exist by now, so a line may name a parent whose block comes later.
  Vessel* parent = simulation.findVessel(line.parentName);
  if (parent == nullptr) fail("ATTACHED names no vessel " + quotedToken(line.parentName));
  if (parent == &child) fail("ATTACHED names the vessel itself");
  Attachment* link = nthAttachment(child, true, line.childIndex);
  if (link == nullptr)
    fail("ATTACHED: no attachment to a parent with index " + std::to_string(line.childIndex));
  Attachment* point = nthAttachment(*parent, false, line.parentIndex);
  if (point == nullptr)
    fail("ATTACHED: vessel " + quotedToken(parent->name) + " has no child attachment with index " +
         std::to_string(line.parentIndex));
  if (point->child != nullptr)
    fail("ATTACHED: attachment " + std::to_string(line.parentIndex) + " of " +
         quotedToken(parent->name) + " already carries " + quotedToken(point->child->name));
  // If the parent already hangs on the child, the new link would close a ring, and the walks up
  // the carriers in hangsOn and depthOf would not end.
  if (hangsOn(*parent, child))
    fail("ATTACHED would hang " + quotedToken(parent->name) + " on itself");
  attachChild(*point, child, *link);
}

void attachAll(Simulation& simulation, const ScenarioDocument& document,
               const std::vector<LoadedVessel>& loaded) {
  // All links are made before any vessel is placed, since the depth of a rider is known only when
  // the whole chain is joined.
  for (const LoadedVessel& each : loaded)
    if (each.status->attached)
      attachFromLine(simulation, document, *each.vessel, *each.status->attached);
  std::vector<Vessel*> riders;
  for (const LoadedVessel& each : loaded)
    if (each.vessel->parentLink() != nullptr) riders.push_back(each.vessel);
  // If A rides on B and B on the free vessel C, the depths are 2 and 1, so B is placed before A
  // whatever their order in the file. Riders of equal depth keep the file's order.
  std::ranges::stable_sort(riders, {}, [](const Vessel* v) { return depthOf(*v); });
  for (Vessel* rider : riders) {  // parents placed before their children
    placeRider(*rider);
    noteStartOnGround(*rider);  // where it rides, not where its block put it
  }
}

std::string blockText(Simulation& simulation, Vessel& vessel) {
  ScenarioBlockWriter writer;
  simulation.dispatch(&vessel, [&] {
    if (VESSEL2* callbacks = vessel.callbacks())
      callbacks->clbkSaveState(&writer);
    else
      writeHostStateLines(vessel, &writer);
  });
  return writer.text();
}

}  // namespace

ScenarioDocument parseScenarioText(std::string_view text, std::string fileName) {
  return TextSplitter(text, std::move(fileName)).split();
}

ScenarioDocument loadScenarioText(Simulation& simulation, std::string_view text,
                                  std::string fileName, const std::filesystem::path& addonRoot) {
  ScenarioDocument document = parseScenarioText(text, std::move(fileName));
  // Every module is found before the first vessel is created, so a bad class name anywhere in the
  // file stops the load early.
  std::vector<Module*> modules;
  for (const VesselBlock& block : document.vessels)
    modules.push_back(&moduleOf(simulation, addonRoot, document, block));
  CreatedVessels created(simulation);
  std::vector<LoadedVessel> loaded;
  for (std::size_t i = 0; i < document.vessels.size(); ++i) {
    const VesselBlock& block = document.vessels[i];
    // TextSplitter has refused duplicates within the file; this catches a name already in use in
    // the simulation.
    if (simulation.findVessel(block.name) != nullptr)
      throw HostError("a vessel named " + quotedToken(block.name) + " exists already",
                      document.file, block.headerLine);
    try {
      loaded.push_back(createFromBlock(simulation, *modules[i], block, created, document.warnings,
                                       document.mjd.value_or(simulation.mjd)));
    } catch (const HostError& error) {
      throw atBlock(error, document, block);
    }
  }
  attachAll(simulation, document, loaded);
  refreshFlightReadouts(simulation);  // clbkPostCreation may read them
  for (const LoadedVessel& each : loaded)
    if (VESSEL2* callbacks = each.vessel->callbacks())
      simulation.dispatch(each.vessel, [&] { callbacks->clbkPostCreation(); });
  // Comes after the last callback, so an exception from any of them still removes the load's
  // vessels.
  created.keep();
  // Set only when nothing more can throw, so a failed load leaves the clock as it was. A value
  // that the scenario does not give also stays.
  if (document.mjd) simulation.mjd = *document.mjd;
  if (document.time_s) simulation.time_s = *document.time_s;
  return document;
}

ScenarioDocument loadScenario(Simulation& simulation, const std::filesystem::path& file,
                              const std::filesystem::path& addonRoot) {
  return loadScenarioText(simulation, readInputFile(file, "scenario file"), file.string(),
                          addonRoot);
}

std::string scenarioText(Simulation& simulation, const ScenarioDocument& document) {
  std::string text;
  auto line = [&](std::string_view content) { text.append(content).append("\n"); };
  // The document supplies just the surroundings. Vessels are listed from the simulation, so one
  // created since the load is written and a destroyed one is not.
  for (const std::string& each : withClock(document.linesBeforeShips, simulation)) line(each);
  line(beginShips);
  for (const auto& vessel : simulation.vessels()) {
    line(vessel->name + ":" + vessel->className);
    text += blockText(simulation, *vessel);
    line("END");
  }
  line(endShips);
  for (const std::string& each : document.linesAfterShips) line(each);
  return text;
}

void refuseStuckClock(const ScenarioDocument& document, const Simulation& simulation, double dt_s,
                      double end_s) {
  constexpr double secondsPerDay = 86400;
  // Doubles lie furthest apart at the largest magnitude, so testing the farther end of the run
  // covers all of it.
  const double latest_s = std::max(std::fabs(simulation.time_s), std::fabs(end_s));
  const double timeResolution_s = resolutionAt(latest_s);
  // The negated form also refuses a comparison with a value that is not a number.
  if (!(timeResolution_s <= clockStepTolerance * dt_s))
    throw HostError("SimTime " + exact(simulation.time_s) + " s is too large for a step of " +
                        exact(dt_s) + " s: up to " + exact(latest_s) +
                        " s the clock moves in steps of " + exact(timeResolution_s) +
                        " s and would not advance by the step's length",
                    document.file, document.timeLine);
  const double latestMjd = simulation.mjd + (end_s - simulation.time_s) / secondsPerDay;
  const double mjdResolution = std::max(resolutionAt(simulation.mjd), resolutionAt(latestMjd));
  // Looser than the test of SimTime: the date's grid may be as coarse as a whole step, because
  // stepVessels carries the rounded-off part into the next frame. Near MJD 51544 the grid is about
  // 7.3e-12 days and a 0.001 s step is about 1.2e-8 days, which passes.
  if (!(mjdResolution <= dt_s / secondsPerDay))
    throw HostError("Date MJD " + exact(simulation.mjd) + " is too large for a step of " +
                        exact(dt_s) + " s: the date moves in steps of " + exact(mjdResolution) +
                        " days and would not advance",
                    document.file, document.mjdLine);
}

}  // namespace sim
