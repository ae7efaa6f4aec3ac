#include "sim/flight/atmosphere.h"

#include <gtest/gtest.h>

#include "tests/sim/flight/eigen_match.h"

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
    {0, 288.15, 1.01325e5, 1.2250},
    {4000, 262.17, 6.1660e4, 8.1935e-1},
    {10000, 223.25, 2.6500e4, 4.1351e-1},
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

}  // namespace
