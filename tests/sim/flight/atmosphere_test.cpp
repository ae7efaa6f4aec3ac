#include "sim/flight/atmosphere.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "sim/flight/lower_atmosphere.h"
#include "sim/flight/thermosphere.h"

namespace {

using sim::flight::earthAtmosphere;
using sim::flight::SunAngles;

// The model's own constants differ from the printed tables in their fourth figure.
constexpr double tableShare = 1e-3;
// Reference values given to four figures.
constexpr double fourFigures = 5e-4;

struct TableRow {
  double alt_m;  // geometric
  double temperature_K, pressure_Pa, density_kg_m3;
};

// The 1976 standard atmosphere, by geometric altitude, away from the model's layer bounds.
constexpr TableRow standardTable[] = {
    {1000, 281.65, 8.9876e4, 1.1117},     {4000, 262.17, 6.1660e4, 8.1935e-1},
    {10000, 223.25, 2.6500e4, 4.1351e-1}, {20000, 216.65, 5.5293e3, 8.8910e-2},
    {50000, 270.65, 7.9779e1, 1.0269e-3}, {80000, 198.64, 1.0524, 1.8458e-5},
};

void expectShare(double actual, double expected, double share, const char* what, double alt_m) {
  EXPECT_NEAR(actual / expected, 1, share)
      << what << " at " << alt_m << " m: " << actual << " against " << expected;
}

TEST(LowerAtmosphere, MatchesThe1976Tables) {
  for (const TableRow& row : standardTable) {
    const auto air = earthAtmosphere(row.alt_m, {});
    expectShare(air.temperature_K, row.temperature_K, tableShare, "temperature", row.alt_m);
    expectShare(air.pressure_Pa, row.pressure_Pa, tableShare, "pressure", row.alt_m);
    expectShare(air.density_kg_m3, row.density_kg_m3, tableShare, "density", row.alt_m);
  }
}

TEST(LowerAtmosphere, SeaLevelFromTheModelsOwnConstants) {
  const auto air = earthAtmosphere(0, {});
  EXPECT_DOUBLE_EQ(air.temperature_K, 288.15);
  EXPECT_NEAR(air.density_kg_m3, 1.224745, 1e-6);
  EXPECT_NEAR(air.pressure_Pa, 101329, 0.5);
}

// The temperature's layers are chosen by geometric height but follow geopotential height, so
// the temperature goes on falling past the tropopause until 12 km.
TEST(LowerAtmosphere, TemperatureDipsBelowTheTropopauseValueUnder12Km) {
  EXPECT_NEAR(earthAtmosphere(11990, {}).temperature_K, 210.36, 0.01);
  EXPECT_DOUBLE_EQ(earthAtmosphere(12000, {}).temperature_K, 216.65);
  EXPECT_DOUBLE_EQ(earthAtmosphere(88000, {}).temperature_K, 188);
}

TEST(LowerAtmosphere, DensityFollowsTheBarometricStepsAbove85Km) {
  // Continuous where the steps take over, falling within the steps.
  expectShare(earthAtmosphere(85000.001, {}).density_kg_m3,
              earthAtmosphere(84999.999, {}).density_kg_m3, 1e-3, "density", 85000);
  EXPECT_LT(earthAtmosphere(87500, {}).density_kg_m3, earthAtmosphere(86500, {}).density_kg_m3);
  expectShare(earthAtmosphere(89990, {}).density_kg_m3, 3.409e-6, fourFigures, "density", 89990);
}

TEST(Thermosphere, ReferenceValuesWithTheSunAtLongitudeAndLatitudeZero) {
  struct Case {
    double alt_m, density_kg_m3;
  };
  for (const Case c :
       {Case{90e3, 3.636e-6}, Case{100e3, 5.552e-7}, Case{120e3, 2.556e-8}, Case{200e3, 3.019e-10}})
    expectShare(earthAtmosphere(c.alt_m, {}).density_kg_m3, c.density_kg_m3, fourFigures, "density",
                c.alt_m);
  EXPECT_NEAR(earthAtmosphere(120e3, {}).temperature_K, 359.2, 0.05);
  EXPECT_NEAR(sim::flight::semiAnnualFactor(), -0.360320, 1e-6);
}

TEST(Thermosphere, TheDaySideIsWarmerAndDenser) {
  // The density peak of the model lags the Sun by about 2.5 hours of hour angle.
  const SunAngles noon{0, 0}, afternoonBulge{-0.65, 0}, midnight{std::numbers::pi, 0};
  const double alt_m = 400e3;
  EXPECT_GT(earthAtmosphere(alt_m, afternoonBulge).density_kg_m3,
            earthAtmosphere(alt_m, noon).density_kg_m3);
  EXPECT_GT(earthAtmosphere(alt_m, noon).density_kg_m3,
            2 * earthAtmosphere(alt_m, midnight).density_kg_m3);
}

TEST(Atmosphere, NothingAbove2500KmAndNoMachThere) {
  const auto air = earthAtmosphere(2.6e6, {});
  EXPECT_EQ(air.density_kg_m3, 0);
  EXPECT_EQ(air.pressure_Pa, 0);
  EXPECT_EQ(air.temperature_K, 0);
  EXPECT_EQ(sim::flight::machNumber(7800, air.temperature_K), 0);
  EXPECT_GT(earthAtmosphere(2.4e6, {}).density_kg_m3, 0);
}

TEST(Atmosphere, SpeedOfSoundFromTheModelsGasConstant) {
  EXPECT_NEAR(sim::flight::speedOfSound_m_s(288.15), std::sqrt(1.4 * 286.91 * 288.15), 1e-12);
}

TEST(SunAngles, RefreshedHourlyAndCarriedByEarthsTurnBetween) {
  sim::flight::SunTracker tracker;
  const double mjd0 = 51544.5;
  const SunAngles first = tracker.at(mjd0);
  const double later = mjd0 + 0.04;  // within the refresh interval
  const SunAngles carried = tracker.at(later);
  const double turn = 2 * std::numbers::pi * 86400 * 0.04 / sim::flight::earthSiderealPeriod_s;
  double expected = first.lng_rad - turn;
  if (expected < -std::numbers::pi) expected += 2 * std::numbers::pi;
  EXPECT_NEAR(carried.lng_rad, expected, 1e-10);
  EXPECT_EQ(carried.lat_rad, first.lat_rad);
  // Carried on, the longitude stays close to a fresh one: the Sun moves 1 degree a day.
  EXPECT_NEAR(carried.lng_rad, sim::flight::sunAnglesAt(later).lng_rad, 1e-3);
  // At the J2000 epoch the Sun stands at declination -23.0 degrees.
  EXPECT_NEAR(first.lat_rad * 180 / std::numbers::pi, -23.03, 0.05);
}

}  // namespace
