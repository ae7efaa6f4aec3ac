#include "sim/flight/atmosphere.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/vector_match.h"

namespace {

using sim::flight::standardAtmosphere;

// The tables print five significant figures.
constexpr double tableDigits = 1e-4;

struct TableRow {
  double alt_m;  // geometric
  double temperature_K, pressure_Pa, density_kg_m3;
};

// The 1976 standard atmosphere, by geometric altitude.
constexpr TableRow standardTable[] = {
    {0, 288.15, 1.01325e5, 1.2250},       {1000, 281.65, 8.9876e4, 1.1117},
    {4000, 262.17, 6.1660e4, 8.1935e-1},  {10000, 223.25, 2.6500e4, 4.1351e-1},
    {11000, 216.77, 2.2700e4, 3.6480e-1}, {20000, 216.65, 5.5293e3, 8.8910e-2},
    {50000, 270.65, 7.9779e1, 1.0269e-3}, {80000, 198.64, 1.0524, 1.8458e-5},
};

TEST(Atmosphere, MatchesThe1976Tables) {
  for (const TableRow& row : standardTable) {
    SCOPED_TRACE(testing::Message() << "at " << row.alt_m << " m");
    const auto air = standardAtmosphere(row.alt_m);
    EXPECT_TRUE(test::relativelyNear(air.temperature_K, row.temperature_K, tableDigits));
    EXPECT_TRUE(test::relativelyNear(air.pressure_Pa, row.pressure_Pa, tableDigits));
    EXPECT_TRUE(test::relativelyNear(air.density_kg_m3, row.density_kg_m3, tableDigits));
    EXPECT_EQ(sim::flight::atmosphereTemperature_K(row.alt_m), air.temperature_K);
  }
}

TEST(Atmosphere, TailJoinsTheTableAt86KmAndFallsToZero) {
  constexpr double joinStep_m = 1e-3;
  constexpr double joinTolerance = 1e-6;  // pressure changes by 2e-7 of itself per millimetre
  const auto below = standardAtmosphere(sim::flight::atmosphereTableTop_m - joinStep_m);
  const auto above = standardAtmosphere(sim::flight::atmosphereTableTop_m + joinStep_m);
  EXPECT_TRUE(test::relativelyNear(above.pressure_Pa, below.pressure_Pa, joinTolerance));
  EXPECT_TRUE(test::relativelyNear(above.density_kg_m3, below.density_kg_m3, joinTolerance));
  EXPECT_TRUE(test::relativelyNear(above.temperature_K, below.temperature_K, joinTolerance));

  double previous = above.density_kg_m3;
  for (double alt_m : {100e3, 150e3, 300e3, 1000e3}) {
    const double density = standardAtmosphere(alt_m).density_kg_m3;
    EXPECT_LT(density, previous) << "at " << alt_m << " m";
    EXPECT_GT(density, 0) << "at " << alt_m << " m";
    previous = density;
  }
  const auto far = standardAtmosphere(1e7);
  EXPECT_EQ(far.pressure_Pa, 0);
  EXPECT_EQ(far.density_kg_m3, 0);
}

TEST(Atmosphere, TrendIsExactAtItsAltitudeAndOffByTheSquareOfTheDistance) {
  // A step's second stage reads the air from the trend; it must stay second order.
  constexpr double leastOrder = 1.9;
  for (double alt_m : {500.0, 15e3, 25e3, 40e3, 49e3, 60e3, 80e3, 120e3}) {
    SCOPED_TRACE(testing::Message() << "at " << alt_m << " m");
    const auto trend = sim::flight::atmosphereTrend(alt_m);
    EXPECT_EQ(trend.around(alt_m).density_kg_m3, standardAtmosphere(alt_m).density_kg_m3);
    const auto error = [&](double dz) {
      return std::fabs(trend.around(alt_m + dz).density_kg_m3 -
                       standardAtmosphere(alt_m + dz).density_kg_m3);
    };
    EXPECT_GT(test::observedOrder(error(40), error(20)), leastOrder);
    EXPECT_GT(test::observedOrder(error(-40), error(-20)), leastOrder);
  }
}

}  // namespace
