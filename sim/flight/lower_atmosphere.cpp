/*
 * Computes temperature, density and pressure at a height by way of a number density and a
 * molecular weight. Up to 85 km the number density comes from the closed formula of one layer,
 * above that from a small table filled once and read by linear interpolation. Temperature is found
 * separately, and pressure then follows from density and temperature by the ideal gas law, so a
 * step in temperature shows in the pressure too.
 */
#include "sim/flight/lower_atmosphere.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace sim::flight {
namespace {

constexpr double geopotentialRadius_km = 6369;
constexpr double seaLevelTemperature_K = 288.15;
constexpr double seaLevelNumberDensity_per_cm3 = 2.547e19;
constexpr double hydrostaticConstant_K_per_km = 34.163195;  // g0 M0 / R*
constexpr double avogadro_per_mol = 6.02257e23;
constexpr double gasConstant_J_kmolK = 8315.12;  // 6.02257e26 x 1.38066e-23
constexpr double seaLevelMolecularWeight = 28.96;
constexpr double mesopauseTemperature_K = 188;
constexpr double barometricBase_km = 85;
constexpr double isothermalBase_km = 86;

struct Layer {
  double base_km, baseTemperature_K, lapse_K_per_km, basePressureRatio;
};

constexpr std::array<Layer, 7> layers{{
    {0, 288.15, -6.5, 1},
    {11, 216.65, 0, 0.2233611},
    {20, 216.65, 1, 5.403295e-2},
    {32, 228.65, 2.8, 8.5666784e-3},
    {47, 270.65, 0, 1.0945601e-3},
    {51, 270.65, -2.8, 6.6063531e-4},
    {71, 214.65, -2.0, 3.9046834e-5},
}};
// The temperature's layer is the first whose top lies above Z; the density's, the first whose
// top is at or above Z.
constexpr std::array<double, 6> temperatureTops_km{12, 21, 33, 48, 52, 72};
constexpr std::array<double, 6> densityTops_km{11, 20, 32, 47, 51, 71};

double geopotentialOf_km(double z_km) {
  // Layers are picked by geometric height but evaluated at this slightly smaller one: Z = 11 km
  // gives 10.981 km.
  return z_km * geopotentialRadius_km / (z_km + geopotentialRadius_km);
}

double layerTemperature_K(const Layer& layer, double h_km) {
  return layer.baseTemperature_K + layer.lapse_K_per_km * (h_km - layer.base_km);
}

// The fraction of the molecules dissociated above 85 km; vanishing below.
double dissociatedShare(double z_km) {
  const double above = z_km - barometricBase_km;
  return std::pow(10.0, -3.7469 + above * (0.226434 - 5.945e-3 * above));
}

double molecularWeightAt(double z_km) {
  return seaLevelMolecularWeight * (1 - dissociatedShare(z_km));
}

double temperatureAt_K(double z_km, double h_km) {
  if (z_km >= isothermalBase_km) return mesopauseTemperature_K;
  std::size_t i = 0;
  while (i < temperatureTops_km.size() && z_km >= temperatureTops_km[i]) ++i;
  // At 11.5 km the lowest layer still holds and gives about 213.5 K; at 12 km the next one takes
  // over with 216.65 K.
  return layerTemperature_K(layers[i], h_km);
}

// Number density per cm^3 for Z up to 85 km.
double layerNumberDensity(double z_km, double h_km) {
  std::size_t i = 0;
  while (i < densityTops_km.size() && z_km > densityTops_km[i]) ++i;
  const Layer& layer = layers[i];
  double temperature_K = layer.baseTemperature_K;
  double x = 0;
  // The power law divides by the lapse rate, so layers of constant temperature need the
  // exponential form.
  if (layer.lapse_K_per_km != 0) {
    temperature_K = layerTemperature_K(layer, h_km);
    x = std::pow(layer.baseTemperature_K / temperature_K,
                 hydrostaticConstant_K_per_km / layer.lapse_K_per_km);
  } else {
    x = std::exp(-hydrostaticConstant_K_per_km * (h_km - layer.base_km) / layer.baseTemperature_K);
  }
  // The temperature ratio turns the pressure ratio into one of number density: at H = 5 km,
  // 2.547e19 x 1.1271 x 1 x 0.5331 is about 1.53e19.
  return seaLevelNumberDensity_per_cm3 * (seaLevelTemperature_K / temperature_K) *
         layer.basePressureRatio * x;
}

// Number densities at the whole kilometres 85 to 90, from the barometric steps.
struct BarometricSteps {
  std::array<double, 6> numberDensity{};

  BarometricSteps() {
    constexpr double baseTemperature_K = 188.8889;
    constexpr double baseWeight = 28.954813;
    constexpr double stepFactor = 0.5897446;
    constexpr double earthRadius_km = 6356.766;
    double temperature_K = baseTemperature_K, weight = baseWeight;
    numberDensity[0] = 1.7083677e14;
    for (int s = 1; s < 6; ++s) {
      const double km = barometricBase_km + s;
      const double nextWeight = molecularWeightAt(km);
      const double before = 1 + (km - 1) / earthRadius_km, after = 1 + km / earthRadius_km;
      numberDensity[s] =
          numberDensity[s - 1] * (temperature_K / mesopauseTemperature_K) * (nextWeight / weight) *
          std::exp(-stepFactor * (weight / temperature_K / (before * before) +
                                  nextWeight / mesopauseTemperature_K / (after * after)));
      // Only the first step starts from 188.8889 K; from here on both ends are at 188 K and the
      // temperature ratio is 1.
      temperature_K = mesopauseTemperature_K;
      weight = nextWeight;
    }
  }

  double at(double z_km) const {
    // Z must be above 85, or upper would be 0 and upper - 1 would wrap; the caller's test ensures
    // it. At 87.3, top is 88, upper 3 and share 0.3. Past 90 the last step's line is carried on.
    const double top = std::min(std::ceil(z_km), barometricBase_km + 5);
    const auto upper = static_cast<std::size_t>(top - barometricBase_km);
    const double share = z_km - (top - 1);
    return numberDensity[upper - 1] + share * (numberDensity[upper] - numberDensity[upper - 1]);
  }
};

// Filled during static initialisation, so static initialisers in other source files must not call
// lowerAtmosphere.
const BarometricSteps barometricSteps;

}  // namespace

AtmosphereSample lowerAtmosphere(double alt_m) {
  const double z_km = alt_m / 1000;
  const double h_km = geopotentialOf_km(z_km);
  const double weight = molecularWeightAt(z_km);
  const double n =
      z_km > barometricBase_km ? barometricSteps.at(z_km) : layerNumberDensity(z_km, h_km);
  AtmosphereSample air;
  air.temperature_K = temperatureAt_K(z_km, h_km);
  // The factor 1000 joins cm^3 to m^3 and grams to kilograms; at sea level 28.96 x 2.547e19 x 1000
  // / 6.02257e23 is about 1.225.
  air.density_kg_m3 = weight * n * 1000 / avogadro_per_mol;
  air.pressure_Pa = air.density_kg_m3 * gasConstant_J_kmolK * air.temperature_K / weight;
  return air;
}

}  // namespace sim::flight
