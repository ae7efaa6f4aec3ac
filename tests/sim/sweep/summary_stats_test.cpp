// The summary's statistics in bounded memory: the external sort against an in-memory one, the
// summary's bytes whatever the sort's chunk size, the rank correlations of the drivers, and
// rows of any width.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/sweep/record_sorter.h"
#include "sim/sweep/run_column.h"
#include "sim/sweep/run_table.h"
#include "sim/sweep/sensitivity_chart.h"
#include "sim/sweep/sweep_summary.h"

namespace {

using sim::cli::RecordSorter;

// Rows or records go in through add, are closed by sort or finish, and come back through a cursor,
// an index or the rendered text, where the tests compare them with values worked out
// independently. The sorter and the summary are each run with the default chunk size and with a
// tiny one, so that the path through temporary files has to agree with the path in memory. A
// sorter is sorted before a cursor is opened on it, and a builder gets every row before finish.
constexpr double rhoTolerance = 1e-12;

// A tiny chunk: every few records go to a temporary file of their own.
constexpr std::size_t spillingChunkBytes = 64;

// Copies out each record, width() doubles from the pointer that next() returns, until a null
// pointer marks the end; an empty sorter therefore gives an empty list.
std::vector<std::vector<double>> readAll(const RecordSorter& sorter) {
  std::vector<std::vector<double>> records;
  RecordSorter::Cursor cursor(sorter);
  while (const double* r = cursor.next()) records.emplace_back(r, r + sorter.width());
  return records;
}

TEST(RecordSorter, SpilledChunksMergeIntoTheOrderOfAnInMemorySort) {
  std::vector<std::vector<double>> records;
  // 7919 leaves 1 when divided by 37, so the key is simply i % 37 and each key comes 27 or 28
  // times.
  for (int i = 0; i < 1000; ++i)  // many ties in the key, broken by the second value
    records.push_back({static_cast<double>((i * 7919) % 37), static_cast<double>(i), -0.5 * i});
  // A record of three doubles takes 24 bytes, so a chunk of 64 bytes has room for two whole ones.
  RecordSorter inMemory(3), spilled(3, spillingChunkBytes);
  for (const auto& r : records) {
    inMemory.add(r.data());
    spilled.add(r.data());
  }
  inMemory.sort();
  spilled.sort();
  // Shows that the first sorter really stayed in memory; otherwise both would take the same path
  // and the comparison would prove little.
  EXPECT_EQ(inMemory.chunksSpilled(), 0u);
  // Vectors compare value by value, and the second value is unique, so there is exactly one right
  // order and the sort's stability doesn't matter.
  std::sort(records.begin(), records.end());
  EXPECT_EQ(readAll(inMemory), records);
  EXPECT_EQ(readAll(spilled), records);
  // Cursors read independently of each other.
  RecordSorter::Cursor ahead(spilled), behind(spilled);
  // Key 0 holds i = 0, 37, 74 and so on, so after ten records the eleventh is i = 370, while the
  // other cursor still starts at 0.
  for (int i = 0; i < 10; ++i) ahead.next();
  EXPECT_EQ(behind.next()[1], records.front()[1]);
  EXPECT_EQ(ahead.next()[1], records[10][1]);
}

TEST(RecordSorter, EmptyAndSingle) {
  RecordSorter none(1, spillingChunkBytes);
  // Sorting nothing is allowed, and the cursor then reports the end at its first call.
  none.sort();
  EXPECT_EQ(RecordSorter::Cursor(none).next(), nullptr);
  const double seven = 7;
  RecordSorter one(1, spillingChunkBytes);
  one.add(&seven);
  one.sort();
  RecordSorter::Cursor cursor(one);
  EXPECT_EQ(*cursor.next(), 7);
  EXPECT_EQ(cursor.next(), nullptr);
}

TEST(RunColumn, ReadsBackAcrossItsSpilledBlocksInAnyOrder) {
  sim::cli::RunColumn column;
  // Three full blocks and five values more, so the last block is only partly filled.
  const std::size_t count = 3 * sim::cli::RunColumn::blockValues + 5;
  for (std::size_t i = 0; i < count; ++i) column.push_back(0.5 * static_cast<double>(i));
  ASSERT_EQ(column.size(), count);
  // Jumps from the last value to the first, then to the start of the second block, the end of the
  // third (count - 6 is 3 * blockValues - 1) and back to the first block, so reads can't rely on
  // moving forward.
  for (const std::size_t i :
       {count - 1, std::size_t{0}, sim::cli::RunColumn::blockValues, count - 6, std::size_t{1}})
    EXPECT_EQ(column[i], 0.5 * static_cast<double>(i)) << i;
  double sum = 0;
  for (const double v : column) sum += v;
  // Half of 0 + 1 + ... + (count - 1). The terms are multiples of 0.5, which doubles add exactly
  // below 2^52, hence the exact comparison.
  EXPECT_EQ(sum, 0.25 * static_cast<double>(count) * static_cast<double>(count - 1));
}

// A run whose capsule's speed and landing distance follow chosen draws.
sim::cli::RunRow runOf(std::uint64_t run, double altitude_m, double wind_m_s, double speed_m_s,
                       double distance_m) {
  sim::cli::RunRow row;
  row.run = run;
  row.inputs.altitude_m = altitude_m;
  row.inputs.windEast_m_s = -wind_m_s;  // its size is what is ranked
  // The distance is stored negated too. As the wind is ranked by its size, a correlation of +1
  // between them comes out only if the distance also counts by its size.
  row.vessels = {{10, -5, speed_m_s, 0, -distance_m, true}};
  row.status = "ok";
  return row;
}

sim::cli::SweepSummary summaryOf(const std::vector<sim::cli::RunRow>& rows,
                                 std::size_t chunkBytes = 0) {
  sim::cli::SummaryBuilder builder({"Nerova"}, chunkBytes);
  for (const auto& row : rows) builder.add(row);
  return builder.finish();
}

TEST(SweepDrivers, RankCorrelationsOfTheDrawsWithSpeedAndDistance) {
  // The distance grows with the wind and the speed falls with the altitude, each through a
  // curve (rank correlation sees through it); the other quantity is noise to each.
  std::vector<sim::cli::RunRow> rows;
  for (int i = 0; i < 50; ++i) {
    // 23 and 50 share no factor, so the altitudes 0, 23, 46, 19, ... take each value from 0 to 49
    // once: no ties, and little relation to the wind, which rises with i.
    const double altitude = (i * 23) % 50, wind = i;
    // The speed falls from 99 at altitude 0 to about -34 at 49, since e^4.9 is about 134. It has
    // to be ranked with its sign, or the order would turn back near the end and the correlation
    // would miss -1.
    rows.push_back(runOf(i, altitude, wind, 100 - std::exp(altitude / 10), wind * wind));
  }
  const auto summary = summaryOf(rows);
  ASSERT_EQ(summary.drivers.size(), 2u);  // the others are not dispersed
  const auto& altitude = summary.drivers[0];
  const auto& wind = summary.drivers[1];
  EXPECT_EQ(altitude.quantity, "altitude_m");
  EXPECT_EQ(wind.quantity, "wind_m_s");
  EXPECT_NEAR(altitude.speedRho, -1, rhoTolerance);
  EXPECT_NEAR(wind.distanceRho, 1, rhoTolerance);
  EXPECT_LT(std::abs(altitude.distanceRho), 0.1);
  EXPECT_LT(std::abs(wind.speedRho), 0.1);
}

TEST(SweepDrivers, TiesTakeTheirMeanRank) {
  // Draws 1 1 2 3 against outcomes 1 2 3 4: ranks 1.5 1.5 3 4 against 1 2 3 4.
  std::vector<sim::cli::RunRow> rows;
  const double draws[] = {1, 1, 2, 3};
  for (int i = 0; i < 4; ++i) rows.push_back(runOf(i, draws[i], 0, i + 1.0, 1));
  const auto summary = summaryOf(rows);
  // The wind is 0 in every row, so the altitude alone is left as a driver.
  ASSERT_EQ(summary.drivers.size(), 1u);
  // Centred ranks -1 -1 0.5 1.5 and -1.5 -0.5 0.5 1.5.
  const double expected = 4.5 / std::sqrt(4.5 * 5);
  // The products of the centred ranks sum to 1.5 + 0.5 + 0.25 + 2.25 = 4.5 and their squares to
  // 4.5 and 5, which gives about 0.949. Ranking the tied draws 1 and 2 instead would give 1.
  EXPECT_NEAR(summary.drivers[0].speedRho, expected, rhoTolerance);
  EXPECT_TRUE(std::isnan(summary.drivers[0].distanceRho));  // every distance the same
}

TEST(SweepSummaryText, TheSameBytesWhetherTheSortsSpillOrNot) {
  std::vector<sim::cli::RunRow> rows;
  for (int i = 0; i < 300; ++i) {
    rows.push_back(
        runOf(i, std::sin(i), std::cos(i * 0.3), 5 + std::sin(i * 1.7), 10 + std::cos(i * 2.1)));
    // Marks 43 of the 300 rows, i = 0, 7, ..., 294, so the two paths must also agree when some
    // runs did not land.
    if (i % 7 == 0) rows.back().status = "not_landed";
  }
  const std::string inMemory = summaryText(summaryOf(rows), "t");
  const std::string spilled = summaryText(summaryOf(rows, spillingChunkBytes), "t");
  EXPECT_EQ(spilled, inMemory);
  EXPECT_NE(inMemory.find("what drives the spread"), std::string::npos) << inMemory;
  EXPECT_NE(inMemory.find("wind_m_s"), std::string::npos) << inMemory;
}

TEST(SweepSummaryText, LongNamesAndHugeNumbersWidenTheirRowsUncut) {
  const std::string name(300, 'N');
  sim::cli::SummaryBuilder builder({name});
  auto row = runOf(0, 1, 1, 1e300, 1e300);
  builder.add(row);
  row.run = 1;
  builder.add(row);
  const std::string text = summaryText(builder.finish(), "t");
  EXPECT_NE(text.find(name + " vertical"), std::string::npos);
  for (std::size_t at = 0; (at = text.find(name, at)) != std::string::npos; at += name.size())
    EXPECT_NE(text.find('\n', at), at + name.size() - 1);
  char huge[400];
  // 1e300 prints as 301 digits, which with the point, three decimals, two spaces and the
  // terminator needs 308 bytes. The spaces in the pattern check that the number stays apart from
  // its neighbours.
  std::snprintf(huge, sizeof huge, " %.3f ", 1e300);  // over 300 digits
  EXPECT_NE(text.find(huge), std::string::npos) << text;
}

TEST(SweepSummaryText, FailedRunsBeyondTheListingAreCounted) {
  std::vector<sim::cli::RunRow> rows;
  // Every run fails, five more than are listed. Details are numbered from 0, so "bad " followed by
  // listedFailures is the first one that must be left out.
  for (std::size_t i = 0; i < sim::cli::listedFailures + 5; ++i) {
    rows.push_back(runOf(i, 0, 0, 1, 1));
    rows.back().status = "error";
    rows.back().detail = "bad " + std::to_string(i);
  }
  const std::string text = summaryText(summaryOf(rows), "t");
  EXPECT_NE(text.find("error: " + std::to_string(rows.size()) + " runs"), std::string::npos);
  EXPECT_NE(text.find("and 5 more"), std::string::npos) << text;
  EXPECT_EQ(text.find("bad " + std::to_string(sim::cli::listedFailures)), std::string::npos);
}

TEST(SensitivityChart, BarsLargestFirstPerOutcome) {
  sim::cli::SweepSummary summary;
  summary.vessels.push_back({});
  summary.vessels.back().name = "Nerova";
  // The last two numbers are the correlations with speed and with distance. Wind leads for speed
  // (0.8 over 0.2) and altitude for distance (-0.9 over 0.1), so the order must differ per outcome
  // and go by size, not sign.
  summary.drivers = {{"altitude_m", "offset", 9, 0.2, -0.9}, {"wind_m_s", "|wind|", 9, 0.8, 0.1}};
  const std::string svg = sim::cli::sensitivitySvg(summary, "t");
  // Splits the text: the first matches from the start belong to the speed bars, while searches
  // from here find the distance bars.
  const std::size_t distance = svg.find("landing distance");
  ASSERT_NE(distance, std::string::npos);
  EXPECT_LT(svg.find(">wind_m_s<"), svg.find(">altitude_m<"));                      // speed
  EXPECT_LT(svg.find(">altitude_m<", distance), svg.find(">wind_m_s<", distance));  // distance
  // The percentage is the square of the correlation: 0.9 * 0.9 = 0.81.
  EXPECT_NE(svg.find("-0.90 (81%)"), std::string::npos);
}

}  // namespace
