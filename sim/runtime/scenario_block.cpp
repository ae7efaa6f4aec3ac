/*
 * Feeds a vessel's scenario block to module code line by line and collects the lines a module
 * writes back. The free functions take a file handle, find out by dynamic_cast which of the two
 * block classes is behind it, let that object do the work and then log the call. A handle of the
 * wrong kind reads as finished and drops writes, but the call is still logged.
 */
#include "sim/runtime/scenario_block.h"

#include <cctype>
#include <cstdio>

#include "host/oapi.h"
#include "sim/runtime/call_recorder.h"

namespace sim {
namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

int contextVesselId() {
  // Calls made without a current vessel are logged under -1; vessel ids start at 0.
  Vessel* vessel = currentContext().vessel;
  return vessel != nullptr ? vessel->id : -1;
}

ScenarioBlockWriter* writerOf(FILEHANDLE scn) {
  return dynamic_cast<ScenarioBlockWriter*>(scn);
}

}  // namespace

std::string cleanScenarioLine(std::string_view raw) {
  raw = raw.substr(0, raw.find(';'));
  if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
  while (!raw.empty() && (isBlank(raw.back()) || raw.back() == '\r')) raw.remove_suffix(1);
  while (!raw.empty() && isBlank(raw.front())) raw.remove_prefix(1);
  return std::string(raw);
}

bool isEndLine(std::string_view cleaned) {
  if (cleaned.size() != 3) return false;
  for (std::size_t i = 0; i < 3; ++i)
    if (std::toupper(static_cast<unsigned char>(cleaned[i])) != "END"[i]) return false;
  return true;
}

ScenarioBlockReader::ScenarioBlockReader(std::vector<std::string> rawLines, int firstLine)
    : rawLines_(std::move(rawLines)), firstLine_(firstLine) {}

bool ScenarioBlockReader::next(char*& line) {
  // ended_ stays set after END, so later calls keep returning false even if raw lines remain
  // behind it.
  if (ended_ || next_ >= rawLines_.size()) {
    ended_ = true;
    return false;
  }
  current_ = cleanScenarioLine(rawLines_[next_++]);
  if (isEndLine(current_)) {
    ended_ = true;
    return false;
  }
  // A blank or comment-only line is handed out as an empty string, not skipped.
  line = current_.data();
  return true;
}

void ScenarioBlockWriter::write(std::string_view key, std::string_view value) {
  text_.append("  ").append(key).append(" ").append(value).append("\n");
}

std::string formatScenarioFloat(double value) {
  // The largest double has 309 digits before the point, so 512 bytes hold any result.
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, "%.6f", value);
  std::string text = buffer;
  const auto point = text.find('.');
  if (point == std::string::npos) return text;
  // The point + 2 limit saves the first decimal: 2.500000 shrinks to 2.5 and 3.000000 to 3.0.
  std::size_t end = text.size();
  while (end > point + 2 && text[end - 1] == '0') --end;
  text.resize(end);
  return text;
}

}  // namespace sim

bool oapiReadScenario_nextline(FILEHANDLE scn, char*& line) {
  auto* reader = dynamic_cast<sim::ScenarioBlockReader*>(scn);
  // When nothing is left, line keeps whatever the caller had in it, so it is logged only after a
  // true result.
  const bool more = reader != nullptr && reader->next(line);
  sim::record(sim::contextVesselId(), "oapiReadScenario_nextline", {},
              more ? sim::arg(static_cast<const char*>(line)) : sim::CallArg{false});
  return more;
}

void oapiWriteScenario_string(FILEHANDLE scn, const char* item, const char* string) {
  if (auto* writer = sim::writerOf(scn)) writer->write(item ? item : "", string ? string : "");
  sim::record(sim::contextVesselId(), "oapiWriteScenario_string",
              {sim::arg(item), sim::arg(string)});
}

void oapiWriteScenario_int(FILEHANDLE scn, const char* item, int i) {
  if (auto* writer = sim::writerOf(scn)) writer->write(item ? item : "", std::to_string(i));
  sim::record(sim::contextVesselId(), "oapiWriteScenario_int", {sim::arg(item), sim::arg(i)});
}

void oapiWriteScenario_float(FILEHANDLE scn, const char* item, double d) {
  if (auto* writer = sim::writerOf(scn))
    writer->write(item ? item : "", sim::formatScenarioFloat(d));
  sim::record(sim::contextVesselId(), "oapiWriteScenario_float", {sim::arg(item), sim::arg(d)});
}
