/*
 * Reads a trace CSV and a JSON Lines events file into one Flight. The trace gives the start time,
 * the step numbers and the vessels in order of appearance; the events are appended as they stand,
 * with their times still on the file's clock. Small parsers for one CSV line and one flat JSON
 * object do the splitting, and the readers add the file and line to what they refuse. Each
 * vessel's samples end up in strictly rising step order, which the lookup by step depends on.
 */
#include "oracle/compare/flight_files.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace oracle {
namespace {

// Marked noreturn so that callers may end a branch with it without returning a value.
[[noreturn]] void refuse(const std::string& path, std::size_t line, const std::string& why) {
  throw std::runtime_error(path + ":" + std::to_string(line) + ": " + why);
}

// A cursor over one line: each method starts at at_ and leaves it just behind what it consumed. It
// holds only a view, so the text must outlive the reader.
class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}

  std::map<std::string, std::string> object() {
    std::map<std::string, std::string> fields;
    expect('{');
    skipSpace();
    if (peek() == '}') return ++at_, fields;
    for (;;) {
      std::string key = string();
      expect(':');
      // A repeated key overwrites the earlier value.
      fields[std::move(key)] = value();
      skipSpace();
      if (peek() == '}') break;
      expect(',');
    }
    ++at_;
    skipSpace();
    // Refuses a second object or stray text on the same line instead of dropping it.
    if (at_ != text_.size()) fail("text after the object");
    return fields;
  }

 private:
  [[noreturn]] void fail(const std::string& why) const {
    throw std::runtime_error(why + " at column " + std::to_string(at_ + 1));
  }
  // The '\0' at the end equals none of the characters the callers look for, so they can test it
  // without a bounds check of their own.
  char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
  void skipSpace() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r'))
      ++at_;
  }
  void expect(char c) {
    skipSpace();
    if (peek() != c) fail(std::string("want '") + c + "'");
    ++at_;
  }
  std::string string() {
    expect('"');
    std::string out;
    while (peek() != '"') {
      // Past the end peek() is never a quote, so without this test the loop would run on beyond
      // the text.
      if (at_ >= text_.size()) fail("unterminated string");
      char c = text_[at_++];
      if (c == '\\') {
        c = peek();
        ++at_;
        if (c == 'n')
          c = '\n';
        else if (c == 't')
          c = '\t';
        else if (c == 'r')
          c = '\r';
        else if (c == 'u')
          c = escapedAscii();
        else if (c != '"' && c != '\\' && c != '/')
          fail("unknown escape");
      }
      out += c;
    }
    ++at_;
    return out;
  }
  char escapedAscii() {
    // at_ stands behind the 'u' here and moves only after the code is accepted. The digits 0041
    // give 0x41, the letter A; 00e9 is refused because it would not fit one ASCII char.
    if (at_ + 4 > text_.size()) fail("short \\u escape");
    const long code = std::strtol(std::string(text_.substr(at_, 4)).c_str(), nullptr, 16);
    if (code <= 0 || code >= 0x80) fail("\\u escape beyond ASCII");
    at_ += 4;
    return static_cast<char>(code);
  }
  std::string value() {
    skipSpace();
    if (peek() == '"') return string();
    // A bare value is taken as text up to a comma, brace or space, so 12.5 and true both come back
    // as written; conversion is left to the caller.
    const std::size_t start = at_;
    while (at_ < text_.size() && text_[at_] != ',' && text_[at_] != '}' && text_[at_] != ' ') ++at_;
    if (at_ == start) fail("want a value");
    return std::string(text_.substr(start, at_ - start));
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

double numberField(const std::vector<std::string>& fields, std::size_t column,
                   const std::string& path, std::size_t line) {
  if (column >= fields.size()) refuse(path, line, "too few fields");
  const std::string& text = fields[column];
  // NaN keeps the row usable while marking the value, and comparePhases then fails the check
  // instead of reading the gap as 0.
  if (text.empty()) return std::nan("");  // not finite when written
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // strtod stops at the first character it cannot use, so the whole text must be consumed: "12.5m"
  // is refused.
  if (end != text.c_str() + text.size()) refuse(path, line, "not a number: " + text);
  return value;
}

// The reference holds only until the next vessel is added, since push_back may move the vector;
// readTrace fetches it anew for each row.
VesselTrace& traceOf(Flight& flight, const std::string& name) {
  for (VesselTrace& vessel : flight.vessels)
    if (vessel.name == name) return vessel;
  flight.vessels.push_back({name, {}});
  return flight.vessels.back();
}

void readTrace(const std::string& path, double dt_s, Flight& flight) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error(path + ": cannot read");
  std::string text;
  std::getline(in, text);
  const std::vector<std::string> header = csvFields(text);
  const auto column = [&](const char* name) {
    const auto found = std::find(header.begin(), header.end(), name);
    if (found == header.end()) refuse(path, 1, std::string("no column ") + name);
    return static_cast<std::size_t>(found - header.begin());
  };
  const std::size_t t = column("t_s"), vessel = column("vessel"), alt = column("alt_m"),
                    vVert = column("v_vert_m_s"), air = column("airspeed_m_s"),
                    lon = column("lon_deg"), lat = column("lat_deg"), status = column("status");
  // For the rest on the ground only; a trace without them leaves the samples' defaults.
  const auto optional = [&](const char* name) {
    // A missing column gives header.size(), one past the last index, which the tests below use as
    // the sign of absence.
    return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
  };
  const std::size_t vEast = optional("v_east_m_s"), vNorth = optional("v_north_m_s");
  const std::size_t pos[3] = {optional("x_m"), optional("y_m"), optional("z_m")};
  const std::size_t att[4] = {optional("qw"), optional("qx"), optional("qy"), optional("qz")};
  // Taken only as complete sets, so a sample never mixes a read component with a default one.
  const bool overGround = vEast < header.size() && vNorth < header.size();
  const bool placed =
      std::all_of(std::begin(pos), std::end(pos),
                  [&](std::size_t c) { return c < header.size(); }) &&
      std::all_of(std::begin(att), std::end(att), [&](std::size_t c) { return c < header.size(); });
  bool first = true;
  for (std::size_t line = 2; std::getline(in, text); ++line) {
    const std::vector<std::string> fields = csvFields(text);
    // A blank line counts as one empty field and is therefore refused too.
    if (fields.size() != header.size()) refuse(path, line, "not as many fields as columns");
    TraceSample s;
    s.t_s = numberField(fields, t, path, line);
    if (first) flight.start_s = s.t_s;
    first = false;
    flight.end_s = s.t_s;
    // Rounds because the quotient may fall just short: 0.29 / 0.01 is 28.999999999999996 in
    // doubles, which truncation would turn into 28 and lround makes 29.
    s.step = std::lround((s.t_s - flight.start_s) / dt_s);
    s.alt_m = numberField(fields, alt, path, line);
    s.v_vert_m_s = numberField(fields, vVert, path, line);
    s.airspeed_m_s = numberField(fields, air, path, line);
    s.lon_deg = numberField(fields, lon, path, line);
    s.lat_deg = numberField(fields, lat, path, line);
    s.landed = fields[status] == "landed";
    if (overGround)
      s.groundSpeed_m_s = std::hypot(numberField(fields, vEast, path, line),
                                     numberField(fields, vNorth, path, line), s.v_vert_m_s);
    if (placed) {
      for (int i = 0; i < 3; ++i) s.pos_planet_m[i] = numberField(fields, pos[i], path, line);
      for (int i = 0; i < 4; ++i) s.att[i] = numberField(fields, att[i], path, line);
    }
    std::vector<TraceSample>& samples = traceOf(flight, fields[vessel]).samples;
    // A later row at the same step replaces the earlier one, and a smaller step is refused.
    // Together they keep the steps rising without repeats, as the binary search in at() requires.
    if (!samples.empty() && samples.back().step == s.step)
      samples.back() = s;
    else if (!samples.empty() && samples.back().step > s.step)
      refuse(path, line, "time runs backwards");
    else
      samples.push_back(s);
  }
  if (first) throw std::runtime_error(path + ": no rows");
}

void readEvents(const std::string& path, Flight& flight) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error(path + ": cannot read");
  std::string text;
  for (std::size_t line = 1; std::getline(in, text); ++line) {
    // Blank lines are skipped but still counted, so the line numbers in messages stay right.
    if (text.empty()) continue;
    FlightEvent event;
    try {
      event.fields = jsonFields(text);
    } catch (const std::runtime_error& error) {
      // The parser knows only the column; this adds the file and the line.
      refuse(path, line, error.what());
    }
    if (!event.fields.count("t") || !event.fields.count("vessel") || !event.fields.count("event"))
      refuse(path, line, "an event wants t, vessel and event");
    event.t_s = std::strtod(event.fields["t"].c_str(), nullptr);
    event.vessel = event.fields["vessel"];
    event.kind = event.fields["event"];
    flight.events.push_back(std::move(event));
  }
}

}  // namespace

const TraceSample* VesselTrace::at(long step) const {
  // Finds the first sample not before the step, then tests for equality, so a gap gives null and
  // not a neighbour.
  const auto found = std::lower_bound(samples.begin(), samples.end(), step,
                                      [](const TraceSample& s, long k) { return s.step < k; });
  return found != samples.end() && found->step == step ? &*found : nullptr;
}

const VesselTrace* Flight::vessel(const std::string& name) const {
  // The pointer is into the flight's own vector and is good only while that vector is neither
  // changed nor destroyed.
  for (const VesselTrace& v : vessels)
    if (v.name == name) return &v;
  return nullptr;
}

std::vector<std::string> csvFields(std::string_view line) {
  // Starts with one field, so an empty line yields one empty field and a trailing comma yields an
  // empty last one.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // Must come before the plain quote test, or a doubled quote would close and reopen the quoting
    // and be lost. The field "b ""c"", d" comes out as b "c", d, its comma kept because quoting is
    // still on.
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      fields.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.emplace_back();
    } else if (c != '\r' || quoted) {
      fields.back() += c;
    }
  }
  return fields;
}

std::map<std::string, std::string> jsonFields(std::string_view line) {
  return JsonReader(line).object();
}

Flight readFlight(const std::string& tracePath, const std::string& eventsPath, double dt_s) {
  Flight flight;
  // Each reader throws on its own failure, so a Flight is returned only when both files were read
  // to the end.
  readTrace(tracePath, dt_s, flight);
  readEvents(eventsPath, flight);
  return flight;
}

}  // namespace oracle
