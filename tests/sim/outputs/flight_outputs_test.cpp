// fly --trace and --plot on the bundled default descent: the CSV's columns, rows and last
// state against the events, and the chart as well-formed SVG with one series per vessel and
// event labels that do not overlap.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "sim/cli/fly_command.h"
#include "sim/outputs/trace_writer.h"
#include "tests/sim/outputs/xml_check.h"
#include "tests/support/addon_paths.h"
#include "tests/support/scratch_files.h"

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> vesselNames = {"Nerova", "NerovaDoor", "NerovaShield"};

using Scratch = test::ScratchDir;

std::vector<std::string> split(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, separator)) fields.push_back(field);
  if (!line.empty() && line.back() == separator) fields.push_back("");
  return fields;
}

struct Csv {
  std::vector<std::string> header;
  std::vector<std::map<std::string, std::string>> rows;
};

Csv readCsv(const fs::path& file) {
  std::istringstream in(test::readFile(file));
  Csv csv;
  std::string line;
  std::getline(in, line);
  csv.header = split(line, ',');
  while (std::getline(in, line)) {
    const auto fields = split(line, ',');
    EXPECT_EQ(fields.size(), csv.header.size()) << line;
    std::map<std::string, std::string> row;
    for (std::size_t i = 0; i < fields.size() && i < csv.header.size(); ++i)
      row[csv.header[i]] = fields[i];
    csv.rows.push_back(row);
  }
  return csv;
}

double number(const std::map<std::string, std::string>& row, const std::string& column) {
  return std::strtod(row.at(column).c_str(), nullptr);
}

// The value after "key": in one JSON line, as text.
std::string jsonValue(const std::string& line, const std::string& key) {
  const std::string quoted = "\"" + key + "\":";
  const auto at = line.find(quoted);
  if (at == std::string::npos) return {};
  auto start = at + quoted.size();
  if (line[start] == '"') return line.substr(start + 1, line.find('"', start + 1) - start - 1);
  return line.substr(start, line.find_first_of(",}", start) - start);
}

struct Box {
  double x0, y0, x1, y1;
};

int fly(sim::cli::FlyOptions options, std::string* err = nullptr) {
  options.root = test::addonDir().string();
  std::ostringstream out, errors;
  const int code = sim::cli::runFly(options, out, errors);
  if (err != nullptr) *err = errors.str();
  return code;
}

// One whole default descent, with a trace every 10 steps, the chart and the events.
class TracedDescent : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = new Scratch;
    sim::cli::FlyOptions options;
    options.trace = *scratch_ / "trace.csv";
    options.plot = *scratch_ / "descent.svg";
    options.events = *scratch_ / "events.jsonl";
    ASSERT_EQ(fly(options), 0);
  }
  static void TearDownTestSuite() {
    delete scratch_;
    scratch_ = nullptr;
  }
  static std::string file(const std::string& name) { return *scratch_ / name; }

  static Scratch* scratch_;
};
Scratch* TracedDescent::scratch_ = nullptr;

TEST_F(TracedDescent, TraceHasTheColumnsAndARowPerVesselEveryTenSteps) {
  const Csv csv = readCsv(file("trace.csv"));
  EXPECT_THAT(
      csv.header,
      testing::ElementsAre("t_s", "vessel", "alt_m", "v_vert_m_s", "x_m", "y_m", "z_m", "vx_m_s",
                           "vy_m_s", "vz_m_s", "airspeed_m_s", "mach", "q_Pa", "qw", "qx", "qy",
                           "qz", "wx_rad_s", "wy_rad_s", "wz_rad_s", "mass_kg", "status", "lon_deg",
                           "lat_deg", "v_east_m_s", "v_north_m_s", "drag_0", "drag_1"));
  ASSERT_EQ(csv.rows.size() % vesselNames.size(), 0u);
  for (std::size_t i = 0; i < csv.rows.size(); ++i) {
    const std::size_t group = i / vesselNames.size();
    EXPECT_EQ(csv.rows[i].at("vessel"), vesselNames[i % vesselNames.size()]) << "row " << i;
    if (i + vesselNames.size() < csv.rows.size()) {  // every group but the last: 10 steps of 0.01 s
      EXPECT_NEAR(number(csv.rows[i], "t_s"), 0.1 * static_cast<double>(group), 1e-9)
          << "row " << i;
    }
  }
  // The start: 12 km, 220 m/s down, the scenario's attitude (AROT 90 0 0) as a unit quaternion.
  const auto& first = csv.rows.front();
  EXPECT_EQ(number(first, "alt_m"), 12000);
  EXPECT_EQ(number(first, "v_vert_m_s"), -220);
  EXPECT_NEAR(number(first, "airspeed_m_s"), 220, 1e-9);
  EXPECT_GT(number(first, "q_Pa"), 0);
  EXPECT_GT(number(first, "mach"), 0.5);
  double norm2 = 0;
  for (const char* part : {"qw", "qx", "qy", "qz"})
    norm2 += number(first, part) * number(first, part);
  EXPECT_NEAR(norm2, 1, 1e-12);
  // Over the surface: the capsule starts on the planet frame's +y axis, the ecliptic's pole,
  // which stands at latitude 90 degrees less the obliquity, at longitude -10.147 degrees on
  // the J2000 epoch; it falls straight down through the turning air (RVEL's four decimals
  // leave 1e-4 m/s).
  EXPECT_NEAR(number(first, "lon_deg"), -10.147, 1e-6);
  EXPECT_NEAR(number(first, "lat_deg"), 90 - 23.4393, 1e-4);
  EXPECT_NEAR(number(first, "v_east_m_s"), 0, 1e-4);
  EXPECT_NEAR(number(first, "v_north_m_s"), 0, 1e-4);
}

TEST_F(TracedDescent, TraceReadsTheDragElementsThroughTheirAddresses) {
  const Csv csv = readCsv(file("trace.csv"));
  std::set<std::string> brakeValues, mainValues;
  for (const auto& row : csv.rows) {
    if (row.at("vessel") == "Nerova") {
      brakeValues.insert(row.at("drag_0"));
      mainValues.insert(row.at("drag_1"));
    } else {  // the shells declare no drag element
      EXPECT_EQ(row.at("drag_0"), "");
      EXPECT_EQ(row.at("drag_1"), "");
    }
  }
  // The capsule rewrites both values as its chutes come and go: the trace follows them, from
  // 0 while stowed (the starting 0.1 never reaches a step) to the chute's subsonic value,
  // (0 + 0.1) * 7 and 0 + 0.1, and back to 0 once a chute is released.
  EXPECT_EQ(brakeValues, (std::set<std::string>{"0", "0.7000000000000001"}));
  EXPECT_EQ(mainValues, (std::set<std::string>{"0", "0.1"}));
}

TEST_F(TracedDescent, TraceEndsWhereTheEventsSayEachVesselLanded) {
  const Csv csv = readCsv(file("trace.csv"));
  std::map<std::string, std::string> landedAlt;
  std::string lastLanding_t;
  std::istringstream events(test::readFile(file("events.jsonl")));
  for (std::string line; std::getline(events, line);)
    if (jsonValue(line, "event") == "landed") {
      landedAlt[jsonValue(line, "vessel")] = jsonValue(line, "alt");
      lastLanding_t = jsonValue(line, "t");
    }
  ASSERT_EQ(landedAlt.size(), vesselNames.size());
  for (std::size_t i = 0; i < vesselNames.size(); ++i) {
    const auto& row = csv.rows[csv.rows.size() - vesselNames.size() + i];
    ASSERT_EQ(row.at("vessel"), vesselNames[i]);
    // The flight stops at the last landing; a landed vessel stays where it landed, at rest.
    EXPECT_EQ(number(row, "t_s"), std::strtod(lastLanding_t.c_str(), nullptr));
    EXPECT_EQ(number(row, "alt_m"), std::strtod(landedAlt[vesselNames[i]].c_str(), nullptr))
        << vesselNames[i];
    EXPECT_EQ(number(row, "airspeed_m_s"), 0) << vesselNames[i];
    EXPECT_EQ(number(row, "q_Pa"), 0) << vesselNames[i];
    EXPECT_EQ(row.at("status"), "landed") << vesselNames[i];
    EXPECT_EQ(number(row, "v_east_m_s"), 0) << vesselNames[i];
    EXPECT_EQ(number(row, "v_north_m_s"), 0) << vesselNames[i];
  }
  EXPECT_EQ(csv.rows.front().at("status"), "flying");
}

TEST_F(TracedDescent, ChartIsWellFormedWithOneSeriesPerVessel) {
  const std::string text = test::readFile(file("descent.svg"));
  std::vector<test::XmlElement> elements;
  ASSERT_NO_THROW(elements = test::XmlReader::read(text)) << text.substr(0, 400);
  ASSERT_EQ(elements.front().name, "svg");
  std::map<std::string, int> series;
  for (const auto& e : elements) {
    if (e.name != "g" || !e.attributes.contains("data-vessel")) continue;
    ++series[e.attributes.at("data-vessel")];
    ASSERT_EQ(e.children.size(), 2u);  // altitude and vertical speed
    for (const std::size_t child : e.children) {
      EXPECT_EQ(elements[child].name, "polyline");
      EXPECT_GT(split(elements[child].attributes.at("points"), ' ').size(), 20u);
    }
  }
  EXPECT_EQ(series,
            (std::map<std::string, int>{{"Nerova", 1}, {"NerovaDoor", 1}, {"NerovaShield", 1}}));
  // The title names the scenario; the axes carry units.
  std::string texts;
  for (const auto& e : elements)
    if (e.name == "text") texts += e.text + "\n";
  EXPECT_THAT(texts, testing::HasSubstr("Descent (Scenarios/Nerova/Descent.scn)"));
  EXPECT_THAT(texts, testing::HasSubstr("altitude, m"));
  EXPECT_THAT(texts, testing::HasSubstr("vertical speed, m/s"));
  EXPECT_THAT(texts, testing::HasSubstr("time, s"));
  // Events in plain words, not mesh or attachment names.
  for (const char* words :
       {"hatch door off, brake chute out", "brake chute cut away, main chute out",
        "heat shield off", "4 engines on", "capsule touchdown at \u221218.0 m/s"})
    EXPECT_THAT(texts, testing::HasSubstr(words));
  for (const char* name : {"Shute", "ReentryShield", "\\", "mesh"})
    EXPECT_THAT(texts, testing::Not(testing::HasSubstr(name)));
}

Box boxOf(const test::XmlElement& e) {
  const double x = std::stod(e.attributes.at("x")), y = std::stod(e.attributes.at("y"));
  return {x, y, x + std::stod(e.attributes.at("width")), y + std::stod(e.attributes.at("height"))};
}

bool overlap(const Box& a, const Box& b) {
  return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// Each label sits on a white backing box of its own size; a leader line (dashed) runs from
// each label down to its mark. No label covers another, nor a leader line.
TEST_F(TracedDescent, EventLabelsOverlapNeitherEachOtherNorTheLeaderLines) {
  const auto elements = test::XmlReader::read(test::readFile(file("descent.svg")));
  std::vector<Box> boxes, leaders;
  for (const auto& e : elements) {
    const std::string style = e.attributes.contains("style") ? e.attributes.at("style") : "";
    if (e.name == "rect" && style.find("fill-opacity:0.9") != std::string::npos)
      boxes.push_back(boxOf(e));
    if (e.name == "line" && style.find("stroke-dasharray:3,2") != std::string::npos) {
      const double x = std::stod(e.attributes.at("x1"));
      const double y1 = std::stod(e.attributes.at("y1")), y2 = std::stod(e.attributes.at("y2"));
      leaders.push_back({x - 0.5, std::min(y1, y2), x + 0.5, std::max(y1, y2)});
    }
  }
  EXPECT_GE(boxes.size(), 8u);  // door, chutes, shield, engines, touchdowns, landings
  EXPECT_EQ(leaders.size(), boxes.size());
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    for (std::size_t j = i + 1; j < boxes.size(); ++j)
      EXPECT_FALSE(overlap(boxes[i], boxes[j])) << "labels " << i << " and " << j;
    for (std::size_t j = 0; j < leaders.size(); ++j)
      EXPECT_FALSE(overlap(boxes[i], leaders[j])) << "label " << i << " and leader " << j;
  }
}

// The time axis changes scale at each close-up's ends: a break mark on the panels' edges there,
// at the x where the labelled ticks change their spacing.
TEST_F(TracedDescent, EachChangeOfTimeScaleCarriesABreakMark) {
  const auto elements = test::XmlReader::read(test::readFile(file("descent.svg")));
  std::vector<double> breaks;
  for (const auto& e : elements)
    if (e.name == "g" && e.attributes.contains("class") && e.attributes.at("class") == "axis-break")
      breaks.push_back(std::stod(elements[e.children.front()].attributes.at("x")));
  // The default descent has two close-ups (the capsule's and the shield's landings, the
  // door's), each with two inner ends or one at the chart's right edge.
  EXPECT_GE(breaks.size(), 3u);
  std::set<long> distinct;
  for (const double x : breaks) distinct.insert(std::lround(x));
  EXPECT_EQ(distinct.size(), breaks.size()) << "one mark per change of scale";
}

// Every curve runs forward in time across its own panel, altitude above, vertical speed below,
// through the close-ups' changes of scale.
TEST_F(TracedDescent, CurvesRunForwardInTimeInsideTheirPanels) {
  const auto elements = test::XmlReader::read(test::readFile(file("descent.svg")));
  std::vector<Box> panels;
  for (const auto& e : elements)
    if (e.name == "rect" && e.attributes.at("style") == "fill:none;stroke:#555;stroke-width:1") {
      const double x = std::stod(e.attributes.at("x")), y = std::stod(e.attributes.at("y"));
      panels.push_back({x, y, x + std::stod(e.attributes.at("width")),
                        y + std::stod(e.attributes.at("height"))});
    }
  ASSERT_EQ(panels.size(), 2u);
  constexpr double slack_px = 0.01;
  for (const auto& e : elements) {
    if (e.name != "g" || !e.attributes.contains("data-vessel")) continue;
    for (std::size_t k = 0; k < e.children.size(); ++k) {
      const Box& panel = panels[k];
      double lastX = -1;
      for (const std::string& pair : split(elements[e.children[k]].attributes.at("points"), ' ')) {
        const auto comma = pair.find(',');
        const double x = std::stod(pair.substr(0, comma)), y = std::stod(pair.substr(comma + 1));
        EXPECT_GE(x, lastX) << e.attributes.at("data-vessel") << " curve " << k;
        EXPECT_TRUE(x >= panel.x0 - slack_px && x <= panel.x1 + slack_px &&
                    y >= panel.y0 - slack_px && y <= panel.y1 + slack_px)
            << e.attributes.at("data-vessel") << " curve " << k << " at " << pair;
        lastX = x;
      }
      EXPECT_NEAR(lastX, panel.x1, slack_px);  // to the flight's end
    }
  }
}

TEST(Trace, RowsEveryNStepsAndTheLastState) {
  struct Case {
    long every;
    const char* until;
    std::vector<double> times;
  };
  const Case cases[] = {{1, "0.03", {0, 0.01, 0.02, 0.03}},
                        {2, "0.05", {0, 0.02, 0.04, 0.05}},  // the last state, off the grid
                        {5, "0.05", {0, 0.05}},              // written once, not twice
                        {10, "0", {0}}};
  for (const Case& c : cases) {
    Scratch scratch;
    sim::cli::FlyOptions options;
    options.until = c.until;
    options.traceEvery = c.every;
    options.trace = scratch / "trace.csv";
    ASSERT_EQ(fly(options), 0);
    std::vector<double> times;
    const Csv csv = readCsv(options.trace);
    for (std::size_t i = 0; i < csv.rows.size(); i += vesselNames.size())
      times.push_back(number(csv.rows[i], "t_s"));
    ASSERT_EQ(times.size(), c.times.size()) << "every " << c.every << " until " << c.until;
    for (std::size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], c.times[i], 1e-9);
    EXPECT_EQ(csv.rows.size(), c.times.size() * vesselNames.size());
  }
}

TEST(Trace, RefusesAStepCountBelowOneAndLeavesNoFile) {
  Scratch scratch;
  for (const long every : {0L, -3L}) {
    sim::cli::FlyOptions options;
    options.until = "0.1";
    options.traceEvery = every;
    options.trace = scratch / "trace.csv";
    options.plot = scratch / "chart.svg";
    std::string err;
    EXPECT_EQ(fly(options, &err), 2);
    EXPECT_THAT(err, testing::HasSubstr("--trace-every"));
    EXPECT_TRUE(fs::is_empty(scratch.path()));
  }
}

TEST(Chart, AShortFlightWithoutLandingsIsStillWellFormed) {
  Scratch scratch;
  sim::cli::FlyOptions options;
  options.until = "12";  // the door is off, nothing has landed: no close-up
  options.plot = scratch / "chart.svg";
  ASSERT_EQ(fly(options), 0);
  const auto elements = test::XmlReader::read(test::readFile(options.plot));
  int series = 0;
  for (const auto& e : elements) series += e.name == "g" && e.attributes.contains("data-vessel");
  EXPECT_EQ(series, 3);
}

TEST(CsvField, QuotesWhatWouldSplitARow) {
  EXPECT_EQ(sim::cli::csvField("Nerova"), "Nerova");
  EXPECT_EQ(sim::cli::csvField("a,b"), "\"a,b\"");
  EXPECT_EQ(sim::cli::csvField("say \"hi\""), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(sim::cli::csvField("two\nlines"), "\"two\nlines\"");
  EXPECT_EQ(sim::cli::csvNumber(0.1), "0.1");
  EXPECT_EQ(sim::cli::csvNumber(std::numeric_limits<double>::infinity()), "");
}

}  // namespace
