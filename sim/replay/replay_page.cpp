/*
 * Builds the replay page as one string. replayData turns the recorder's shapes, vessels and events
 * into nested JSON, each level formatted by its own small function and passed upwards as ready
 * text, and replayPage puts the result into the page template together with the style and scripts.
 * Positions, attitudes and speeds travel as rounded integers stored as differences, while meshes,
 * slots and engines use trimmed decimals. Shapes are referred to by their index, so their order
 * must survive from the recorder to the page.
 */
#include "sim/replay/replay_page.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <stdexcept>

#include "sim/outputs/json_line.h"
#include "sim/outputs/svg_chart.h"
#include "sim/replay/replay_assets.h"
#include "sim/runtime/host_error.h"

namespace sim::cli {
namespace {

// Quanta of the track's integer columns.
constexpr double time_per_ms = 1e3;
constexpr double position_per_cm = 1e2;
// An attitude component of 0.70711 is stored as 7071.
constexpr double attitude_per_unit = 1e4;
constexpr double speed_per_cm_s = 1e2;
constexpr double mach_per_unit = 1e3;
// Decimals of the other numbers: mesh vertices to 0.1 mm, turns and directions to 1e-6.
constexpr int meshDecimals = 4;
constexpr int turnDecimals = 6;

// A number with at most `decimals` decimals, trailing zeros dropped; null when not finite.
std::string fixed(double value, int decimals) {
  // JSON has no notation for infinity or NaN.
  if (!std::isfinite(value)) return "null";
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  std::string text = buffer;
  // With 3 decimals, 1.5 goes from "1.500" to "1.5", and 2 from "2.000" through "2." to "2". The
  // test for a point keeps the zeros of a whole number such as "100" when no decimals are asked
  // for.
  if (text.find('.') != std::string::npos) {
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
  }
  // A small negative value can round to zero: -0.0001 with 3 decimals prints as "-0.000", which is
  // trimmed to "-0".
  return text == "-0" ? "0" : text;
}

// Joins the items into a JSON array; `write` must return finished JSON text for one item, since
// nothing is quoted or escaped here. An empty range gives "[]".
template <class Range, class Write>
std::string array(const Range& items, Write write) {
  std::string out = "[";
  bool first = true;
  for (const auto& item : items) {
    if (!first) out += ',';
    first = false;
    out += write(item);
  }
  return out + "]";
}

std::string vector3(const Eigen::Vector3d& v, int decimals) {
  return "[" + fixed(v.x(), decimals) + "," + fixed(v.y(), decimals) + "," +
         fixed(v.z(), decimals) + "]";
}

// The largest quantum a track holds: its values and their differences (twice as large) stay
// integers that the page's numbers carry exactly (2^53).
constexpr double largestQuantum = 4503599627370496.0;  // 2^52

// How one column is read from a sample and scaled to integers. The unit is used for the error text
// alone and carries its own leading space, so that a plain number can have none.
struct TrackColumn {
  const char* key;
  std::function<double(const ReplaySample&)> value;
  double scale;  // quanta per unit
  const char* unit;
};

[[noreturn]] void refuseFarValue(const std::string& vessel, const TrackColumn& column,
                                 const ReplaySample& sample) {
  char text[160];
  // The limit is shown in the column's own unit: for a position in centimetres, 2^52 / 100 is
  // about 4.5e13 m. The vessel's name is added outside the fixed buffer, so a long name cannot cut
  // the message short.
  std::snprintf(text, sizeof text, "%s = %.6g%s at t = %.3f s lies beyond the %.3g%s", column.key,
                column.value(sample), column.unit, sample.t_s, largestQuantum / column.scale,
                column.unit);
  throw HostError("replay: vessel " + quotedToken(vessel) + ": " + text +
                  " that the page's tracks hold; fly it without --replay");
}

// One integer column: the first value, then the differences. A value that is not finite is
// written as 0; one too large for the track is refused.
std::string deltaColumn(const std::string& vessel, const std::vector<ReplaySample>& samples,
                        const TrackColumn& column) {
  // Positions of 1.00, 1.02 and 1.01 m become the quanta 100, 102 and 101, written as [100,2,-1].
  // Each value is rounded before the difference is taken, so a reader that sums the differences
  // gets every quantum back and rounding errors do not pile up.
  std::string out = "[";
  long long previous = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double scaled = std::round(column.value(samples[i]) * column.scale);
    // This test has to come before the cast below, because converting a double that long long
    // cannot hold is undefined.
    if (std::isfinite(scaled) && std::abs(scaled) > largestQuantum)
      refuseFarValue(vessel, column, samples[i]);
    const long long quantum = std::isfinite(scaled) ? static_cast<long long>(scaled) : 0;
    if (i > 0) out += ',';
    out += std::to_string(quantum - previous);
    previous = quantum;
  }
  return out + "]";
}

// The attitudes with each quaternion's sign chosen next to the one before, so that the
// differences stay small and the page interpolates the short way round.
std::vector<ReplaySample> continuousAttitudes(std::vector<ReplaySample> samples) {
  // A quaternion and its negative are the same rotation, so flipping changes no attitude. The loop
  // must run forwards, since each sample is compared with a predecessor whose own sign is already
  // settled.
  for (std::size_t i = 1; i < samples.size(); ++i)
    if (samples[i].att_page.coeffs().dot(samples[i - 1].att_page.coeffs()) < 0)
      samples[i].att_page.coeffs() = -samples[i].att_page.coeffs();
  return samples;
}

// Writes the samples column by column instead of row by row. All columns come from the same
// vector, so the n-th entries of all of them belong to one sample.
std::string trackJson(const std::string& vessel, const std::vector<ReplaySample>& raw) {
  const std::vector<ReplaySample> samples = continuousAttitudes(raw);
  using Sample = ReplaySample;
  const TrackColumn columns[] = {
      {"t", [](const Sample& s) { return s.t_s; }, time_per_ms, " s"},
      {"x", [](const Sample& s) { return s.pos_page.x(); }, position_per_cm, " m"},
      {"y", [](const Sample& s) { return s.pos_page.y(); }, position_per_cm, " m"},
      {"z", [](const Sample& s) { return s.pos_page.z(); }, position_per_cm, " m"},
      {"qx", [](const Sample& s) { return s.att_page.x(); }, attitude_per_unit, ""},
      {"qy", [](const Sample& s) { return s.att_page.y(); }, attitude_per_unit, ""},
      {"qz", [](const Sample& s) { return s.att_page.z(); }, attitude_per_unit, ""},
      {"qw", [](const Sample& s) { return s.att_page.w(); }, attitude_per_unit, ""},
      {"vv", [](const Sample& s) { return s.vVert_m_s; }, speed_per_cm_s, " m/s"},
      {"mach", [](const Sample& s) { return s.mach; }, mach_per_unit, ""},
  };
  JsonLine track;
  for (const TrackColumn& column : columns)
    track.raw(column.key, deltaColumn(vessel, samples, column));
  std::string text = track.line();
  text.pop_back();  // the newline
  return text;
}

// Each shape change is a pair of time and shape index: a switch to shape 3 at 12.5 s is written as
// [12.5,3]. A slot without an end time gets null.
std::string slotJson(const ReplaySlot& slot) {
  const auto shape = [](const std::pair<double, std::size_t>& change) {
    return "[" + fixed(change.first, 3) + "," + std::to_string(change.second) + "]";
  };
  JsonLine line;
  line.field("slot", slot.slot)
      .raw("offset", vector3(slot.offset_page, meshDecimals))
      .raw("from", fixed(slot.from_s, 3))
      .raw("to", slot.to_s ? fixed(*slot.to_s, 3) : "null")
      .raw("shapes", array(slot.shapes, shape));
  std::string text = line.line();
  text.pop_back();
  return text;
}

// Levels are listed as pairs of time and level where they change, not per sample; each holds until
// the next pair.
std::string engineJson(const ReplayEngine& engine) {
  const auto level = [](const std::pair<double, double>& change) {
    return "[" + fixed(change.first, 3) + "," + fixed(change.second, 4) + "]";
  };
  JsonLine line;
  line.raw("pos", vector3(engine.pos_page, meshDecimals))
      .raw("dir", vector3(engine.dir_page, turnDecimals))
      .raw("levels", array(engine.levels, level));
  std::string text = line.line();
  text.pop_back();
  return text;
}

// Text and plain numbers go through field, while raw takes the nested arrays and objects that the
// functions above have already formatted.
std::string vesselJson(const ReplayVessel& vessel) {
  JsonLine line;
  line.field("name", vessel.name)
      .field("class", vessel.className)
      .field("size", vessel.size_m)
      .raw("track", trackJson(vessel.name, vessel.samples))
      .raw("slots", array(vessel.slots, slotJson))
      .raw("engines", array(vessel.engines, engineJson));
  std::string text = line.line();
  text.pop_back();
  return text;
}

// Material numbers count from 1: material 1 is materials[0], and 0 or a number past the end has no
// colour of its own. The test for less than 1 comes first, as a negative number would turn into a
// huge one in the cast.
std::array<float, 3> colourOf(const MeshData& mesh, const MeshGroup& group) {
  if (group.material < 1 || static_cast<std::size_t>(group.material) > mesh.materials.size())
    return {1, 1, 1};  // plain white
  const MeshColour& c = mesh.materials[static_cast<std::size_t>(group.material) - 1].diffuse;
  return {static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b)};
}

// Serves positions and normals alike; both need the same mirroring, or the light would fall on the
// wrong side of the surfaces.
void appendMirrored(std::vector<float>& out, const VECTOR3& v) {
  out.push_back(static_cast<float>(v.x));
  out.push_back(static_cast<float>(v.y));
  out.push_back(static_cast<float>(-v.z));
}

std::string floats(const std::vector<float>& values, int decimals) {
  return array(values, [&](float v) { return fixed(v, decimals); });
}

// Each group is written as flat arrays, three numbers per vertex and three indices per triangle. A
// group without normals keeps its "nrm" key with an empty array.
std::string meshJson(const PageMesh& mesh) {
  const auto group = [](const PageMeshGroup& g) {
    JsonLine line;
    line.raw("color", "[" + fixed(g.colour[0], 3) + "," + fixed(g.colour[1], 3) + "," +
                          fixed(g.colour[2], 3) + "]")
        .raw("pos", floats(g.positions, meshDecimals))
        .raw("nrm", floats(g.normals, 3))
        .raw("idx", array(g.triangles, [](unsigned i) { return std::to_string(i); }));
    std::string text = line.line();
    text.pop_back();
    return text;
  };
  JsonLine line;
  line.field("name", mesh.name).raw("groups", array(mesh.groups, group));
  std::string text = line.line();
  text.pop_back();
  return text;
}

std::string eventJson(const EventRecord& event) {
  JsonLine line;
  line.raw("t", fixed(event.t_s, 3))
      .field("vessel", event.vessel)
      .field("event", event.event)
      .field("detail", event.detail);
  std::string text = line.line();
  text.pop_back();
  return text;
}

// Inside the page a JSON text must not close its script element: every '<' (only ever
// inside a string here) becomes its escape.
std::string safeInScript(const std::string& json) {
  std::string out;
  out.reserve(json.size());
  for (const char c : json) out += c == '<' ? std::string("\\u003c") : std::string(1, c);
  return out;
}

// The template with each marker replaced by its content. Only the template is searched, so
// a marker's text inside a content is left alone; every marker must be there, in this order.
std::string assemble(std::string_view page,
                     const std::vector<std::pair<std::string_view, std::string_view>>& parts) {
  // `from` moves only forwards, so a marker that stands before an earlier one in the template
  // counts as lacking and throws.
  std::string out;
  std::size_t from = 0;
  for (const auto& [marker, content] : parts) {
    const auto at = page.find(marker, from);
    if (at == std::string_view::npos)
      throw std::logic_error("replay page template lacks " + std::string(marker));
    out.append(page.substr(from, at - from)).append(content);
    from = at + marker.size();
  }
  return out.append(page.substr(from));
}

}  // namespace

// Every group is kept, even one without triangles. Indices are copied unchanged, since each group
// keeps its own vertices in their order: triangles (0,1,2) and (2,1,3) become 0,1,2,2,1,3.
PageMesh pageMeshOf(const std::string& name, const MeshData& mesh) {
  PageMesh page;
  page.name = name;
  for (const MeshGroup& group : mesh.groups) {
    PageMeshGroup out;
    out.colour = colourOf(mesh, group);
    for (const MeshVertex& vertex : group.vertices) {
      appendMirrored(out.positions, vertex.pos);
      // The flag belongs to the whole group, so the normals match the positions in number or are
      // absent altogether.
      if (group.hasNormals) appendMirrored(out.normals, vertex.normal);
    }
    for (const auto& triangle : group.triangles)
      out.triangles.insert(out.triangles.end(), triangle.begin(), triangle.end());
    page.groups.push_back(std::move(out));
  }
  return page;
}

// The meshes are written in the order of replay.shapes(), because the slots name a shape by its
// position there; leaving one out or sorting them would show wrong meshes. Several shapes can
// share a mesh's name, one per pose. Escaping comes last, over the whole text, so it covers names
// and event details at any depth.
std::string replayData(const ReplayRecorder& replay, const EventRecorder& events,
                       const std::string& title) {
  const auto shapeJson = [](const ReplayShape& shape) {
    return meshJson(pageMeshOf(shape.mesh->name, shape.geometry));
  };
  JsonLine data;
  data.field("title", title)
      .raw("start", fixed(replay.start_s(), 3))
      .raw("end", fixed(replay.end_s(), 3))
      .raw("meshes", array(replay.shapes(), shapeJson))
      .raw("vessels", array(replay.vessels(), vesselJson))
      .raw("events", array(events.events(), eventJson));
  return safeInScript(data.line());
}

std::string replayPage(const ReplayRecorder& replay, const EventRecorder& events,
                       const std::string& title) {
  // Both strings need names of their own: assemble receives views into them, which must stay valid
  // until it returns.
  const std::string data = replayData(replay, events, title);
  const std::string titleText = svg::escape(title);  // markup's escapes serve HTML too
  return assemble(assets::replayHtml, {{"/*TITLE*/", titleText},
                                       {"/*REPLAY_CSS*/", assets::replayCss},
                                       {"/*FLIGHT_DATA*/", data},
                                       {"/*THREE_JS*/", assets::threeJs},
                                       {"/*ORBIT_CONTROLS_JS*/", assets::orbitControlsJs},
                                       {"/*REPLAY_JS*/", assets::replayJs}});
}

}  // namespace sim::cli
