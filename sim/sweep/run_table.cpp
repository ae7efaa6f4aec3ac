/*
 * Converts between the outcome of a run and its line of CSV text, in both directions. On the way
 * out, runRow() lines the vessels up with the table's names and runTableLine() prints the row
 * under runTableHeader(). On the way in, RunTableReader learns the vessel names and the field
 * count from the header, then holds each row to them before parseRow() picks fields by position.
 * Both directions rest on one column order, and on no field containing a comma.
 */
#include "sim/sweep/run_table.h"

#include <climits>
#include <cmath>

#include "sim/outputs/trace_writer.h"
#include "sim/runtime/host_error.h"
#include "sim/runtime/line_fields.h"

namespace sim::cli {
namespace {

// The order here must match inputSlot(). The reader compares a header with this exact text, so a
// renamed column makes it refuse tables written earlier.
constexpr const char* inputColumns =
    "run,altitude_m,speed_m_s,tilt_deg,tilt_axis_deg,rate_x_deg_s,rate_y_deg_s,rate_z_deg_s,"
    "wind_east_m_s,wind_north_m_s";
constexpr std::size_t inputCount = 9;
// parseRow() and runTableLine() follow this order by position, and the reader takes a vessel's
// name from the first of these columns.
constexpr const char* vesselColumns[] = {"_touchdown_s", "_v_vert_m_s", "_speed_m_s",
                                         "_east_m",      "_north_m",    "_landed"};
constexpr std::size_t perVessel = std::size(vesselColumns);

// Text fit for an unquoted CSV field.
std::string plainField(std::string_view text) {
  std::string field(text);
  // Commas become semicolons and quotes or line breaks become spaces, so splitFields() can cut at
  // every comma without knowing about quoting: "a,b" is stored as "a;b".
  for (char& c : field)
    if (c == ',' || c == '"' || c == '\n' || c == '\r') c = c == ',' ? ';' : ' ';
  return field;
}

// Gives one field more than there are commas: "a,,b" yields three, and an empty line yields one
// empty field. The views point into the line, which must outlive them.
std::vector<std::string_view> splitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = line.find(',', start);
    fields.push_back(line.substr(start, comma - start));
    if (comma == std::string_view::npos) return fields;
    start = comma + 1;
  }
}

// The one place that ties column order to the members of RunInputs, for reading and writing alike.
// The index must be below inputCount, and the pointer is good only as long as the inputs it was
// taken from.
double* inputSlot(RunInputs& in, std::size_t i) {
  double* slots[inputCount] = {&in.altitude_m,    &in.speed_m_s,     &in.tilt_deg,
                               &in.tiltAxis_deg,  &in.rate_deg_s[0], &in.rate_deg_s[1],
                               &in.rate_deg_s[2], &in.windEast_m_s,  &in.windNorth_m_s};
  return slots[i];
}

double cellNumber(std::string_view text, const std::string& file, int line) {
  // An empty cell means unknown and is no error; text that does not parse is.
  if (text.empty()) return NAN;
  const auto value = parseNumber(text);
  if (!value) throw HostError("bad number " + quotedToken(text), file, line);
  return *value;
}

// Indexes without checking, so the caller must first have matched the field count to the header.
// With two vessels a row has 1 + 9 + 2 * 6 + 2 = 24 fields: the second vessel starts at 16, and
// status and detail are 22 and 23.
RunRow parseRow(const std::vector<std::string_view>& f, std::size_t vesselCount,
                const std::string& file, int line) {
  RunRow row;
  const auto run = parseInteger(f[0], 0, LLONG_MAX);
  if (!run) throw HostError("bad run number " + quotedToken(f[0]), file, line);
  row.run = static_cast<std::uint64_t>(*run);
  for (std::size_t i = 0; i < inputCount; ++i)
    *inputSlot(row.inputs, i) = cellNumber(f[1 + i], file, line);
  for (std::size_t v = 0; v < vesselCount; ++v) {
    const std::size_t at = 1 + inputCount + v * perVessel;
    VesselResult r;
    r.touchdown_s = cellNumber(f[at], file, line);
    r.verticalSpeed_m_s = cellNumber(f[at + 1], file, line);
    r.speed_m_s = cellNumber(f[at + 2], file, line);
    r.east_m = cellNumber(f[at + 3], file, line);
    r.north_m = cellNumber(f[at + 4], file, line);
    r.landed = f[at + 5] == "1";
    row.vessels.push_back(r);
  }
  row.status = std::string(f[f.size() - 2]);
  row.detail = std::string(f.back());
  return row;
}

bool knownStatus(std::string_view status) {
  for (const RunStatus known :
       {RunStatus::Ok, RunStatus::NotLanded, RunStatus::NonFinite, RunStatus::Error})
    if (status == statusName(known)) return true;
  return false;
}

// At most a few dozen characters of a bad token, so that a huge one stays readable.
std::string quotedToken(std::string_view token) {
  constexpr std::size_t shown = 40;
  std::string text(token.substr(0, shown));
  // Control characters would otherwise go from the table straight into the error message.
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return token.size() > shown ? text + "..." : text;
}

}  // namespace

LandingFrame landingFrameAt(const Eigen::Vector3d& origin_fixed) {
  // The identity frame: the horizon's directions in planet-fixed coordinates.
  return {origin_fixed, flight::localHorizonAt(origin_fixed, flight::EarthFrame{})};
}

RunRow runRow(std::uint64_t run, const RunInputs& inputs, const RunOutcome& outcome,
              const std::vector<std::string>& vesselNames, const LandingFrame& frame) {
  RunRow row;
  row.run = run;
  row.inputs = inputs;
  row.status = std::string(statusName(outcome.status));
  row.detail = plainField(outcome.detail);
  for (const std::string& name : vesselNames) {
    // A vessel the outcome does not mention still gets an entry, all NaN and not landed, so that
    // later vessels stay under their own columns.
    VesselResult result;
    for (const VesselOutcome& vessel : outcome.vessels) {
      if (vessel.name != name) continue;
      if (vessel.touchdown) {
        result.touchdown_s = vessel.touchdown->t_s;
        result.verticalSpeed_m_s = vessel.touchdown->verticalSpeed_m_s;
        result.speed_m_s = vessel.touchdown->speed_m_s;
      }
      // Only the horizontal parts of the offset are kept; a difference in height is dropped.
      const Eigen::Vector3d offset = vessel.pos_fixed - frame.origin_fixed;
      result.east_m = offset.dot(frame.horizon.east_planet);
      result.north_m = offset.dot(frame.horizon.north_planet);
      result.landed = vessel.landed;
    }
    row.vessels.push_back(result);
  }
  return row;
}

std::string runTableHeader(const std::vector<std::string>& vesselNames) {
  std::string header = inputColumns;
  for (const std::string& name : vesselNames)
    for (const char* column : vesselColumns) header += ',' + plainField(name) + column;
  return header + ",status,detail\n";
}

std::string runTableLine(const RunRow& row) {
  std::string line = std::to_string(row.run);
  // inputSlot() hands out mutable pointers, so it works on a copy of the const row.
  RunInputs inputs = row.inputs;
  for (std::size_t i = 0; i < inputCount; ++i) line += ',' + csvNumber(*inputSlot(inputs, i));
  for (const VesselResult& r : row.vessels) {
    for (const double value :
         {r.touchdown_s, r.verticalSpeed_m_s, r.speed_m_s, r.east_m, r.north_m})
      line += ',' + csvNumber(value);
    line += r.landed ? ",1" : ",0";
  }
  return line + ',' + row.status + ',' + row.detail + '\n';
}

void RunTableReader::header(std::string_view line) {
  lineNumber_ = 1;
  const auto fields = splitFields(line);
  // Run, status and detail are the 3. The size test must come before the subtraction, which is
  // unsigned and would wrap on a short header.
  if (line.substr(0, std::string_view(inputColumns).size()) != inputColumns ||
      fields.size() < 3 + inputCount || (fields.size() - 3 - inputCount) % perVessel != 0)
    throw HostError("not a sweep's runs.csv header", fileName_, lineNumber_);
  // Steps from one vessel's first column to the next and stops short of status and detail: with 24
  // fields it visits 10 and 16, then ends at 22.
  for (std::size_t at = 1 + inputCount; at + 2 < fields.size(); at += perVessel) {
    const std::string_view column = fields[at];
    vesselNames_.emplace_back(column.substr(0, column.size() - 12));  // "_touchdown_s"
  }
  columns_ = fields.size();
}

RunRow RunTableReader::row(std::string_view line) {
  // Counted before any check, so that an error names the row it is about. Until header() has run,
  // columns_ is 0 and any row is refused, since a split gives at least one field.
  ++lineNumber_;
  const auto fields = splitFields(line);
  if (fields.size() != columns_)
    throw HostError(
        "row of " + std::to_string(fields.size()) + " fields, want " + std::to_string(columns_),
        fileName_, lineNumber_);
  RunRow row = parseRow(fields, vesselNames_.size(), fileName_, lineNumber_);
  if (!knownStatus(row.status))
    throw HostError("unknown status '" + quotedToken(row.status) + "'", fileName_, lineNumber_);
  return row;
}

RunTable parseRunTable(std::string_view text, const std::string& fileName) {
  RunTable table;
  RunTableReader reader(fileName);
  std::size_t start = 0;
  while (start < text.size()) {
    // A last line without its end runs to the end of the text; start then passes the size and the
    // loop stops.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    const std::string_view withEnd = text.substr(start, std::min(end + 1, text.size()) - start);
    start = end + 1;
    if (reader.lineNumber() == 0) {
      reader.header(line);
      continue;
    }
    table.rows.push_back(reader.row(line));
    // The text is kept as it was read, so a row can be written out again without formatting its
    // numbers anew.
    table.lines.emplace_back(withEnd);
  }
  if (reader.lineNumber() == 0) throw HostError("empty runs table", fileName);
  table.vesselNames = reader.vesselNames();
  return table;
}

}  // namespace sim::cli
