#include "sim/flight/atmosphere.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

namespace sim::flight {
namespace {

constexpr double g0_m_s2 = 9.80665;                // standard gravity of the layer formulas
constexpr double airGasConstant_J_kgK = 287.0531;  // R* / M0 of the 1976 tables
constexpr double geopotentialRadius_m = 6356766;   // r0 of the geopotential altitude
constexpr double seaLevelTemperature_K = 288.15;
constexpr double seaLevelPressure_Pa = 101325;
constexpr double largestTailExponent = 700;  // beyond: the tail is zero, not subnormal
// Pressure between grid nodes this far apart is interpolated, off by about 2e-10 of itself:
// (spacing / scale height)^4 / 384.
constexpr double gridSpacing_m = 100;

struct Layer {
  double base_m;         // geopotential altitude of the layer's base
  double lapse_K_per_m;  // temperature gradient
  double baseTemperature_K = 0;
  double basePressure_Pa = 0;
};

constexpr int layerCount = 7;

double geopotentialOf(double alt_m) {
  return geopotentialRadius_m * alt_m / (geopotentialRadius_m + alt_m);
}

// How fast geopotential altitude grows with geometric altitude.
double geopotentialSlope(double alt_m) {
  const double r = geopotentialRadius_m / (geopotentialRadius_m + alt_m);
  return r * r;
}

double temperatureIn(const Layer& layer, double h_m) {
  return layer.baseTemperature_K + layer.lapse_K_per_m * (h_m - layer.base_m);
}

double pressureIn(const Layer& layer, double h_m) {
  if (layer.lapse_K_per_m == 0)
    return layer.basePressure_Pa * std::exp(-g0_m_s2 * (h_m - layer.base_m) /
                                            (airGasConstant_J_kgK * layer.baseTemperature_K));
  const double ratio = temperatureIn(layer, h_m) / layer.baseTemperature_K;
  return layer.basePressure_Pa *
         std::pow(ratio, -g0_m_s2 / (airGasConstant_J_kgK * layer.lapse_K_per_m));
}

struct Table {
  std::array<Layer, layerCount> layers{{
      {0, -6.5e-3, 0, 0},
      {11000, 0, 0, 0},
      {20000, 1.0e-3, 0, 0},
      {32000, 2.8e-3, 0, 0},
      {47000, 0, 0, 0},
      {51000, -2.8e-3, 0, 0},
      {71000, -2.0e-3, 0, 0},
  }};
  double topTemperature_K = 0;
  double topPressure_Pa = 0;
  double tailScaleHeight_m = 0;

  // Each layer's pressure at evenly spaced nodes, with its slope, for cubic Hermite
  // interpolation in place of the layer's power law.
  struct Node {
    double pressure_Pa, slope_Pa_per_m;
  };
  struct Grid {
    std::size_t first = 0;
    int cells = 0;
    double spacing_m = 0, perSpacing = 0;
  };
  std::array<Grid, layerCount> grids{};
  std::vector<Node> nodes;

  Table() {
    layers[0].baseTemperature_K = seaLevelTemperature_K;
    layers[0].basePressure_Pa = seaLevelPressure_Pa;
    for (int i = 1; i < layerCount; ++i) {
      layers[i].baseTemperature_K = temperatureIn(layers[i - 1], layers[i].base_m);
      layers[i].basePressure_Pa = pressureIn(layers[i - 1], layers[i].base_m);
    }
    const double top_m = geopotentialOf(atmosphereTableTop_m);  // about 84852 m
    topTemperature_K = temperatureIn(layers.back(), top_m);
    topPressure_Pa = pressureIn(layers.back(), top_m);
    // The tail's scale height is the local one at the top, so that pressure and its slope
    // run on without a step.
    tailScaleHeight_m = airGasConstant_J_kgK * topTemperature_K /
                        (g0_m_s2 * geopotentialSlope(atmosphereTableTop_m));
    for (int i = 0; i < layerCount; ++i)
      buildGrid(i, i + 1 < layerCount ? layers[i + 1].base_m : top_m);
  }

  void buildGrid(int i, double top_m) {
    const Layer& layer = layers[i];
    Grid& grid = grids[i];
    grid.first = nodes.size();
    grid.cells = static_cast<int>(std::ceil((top_m - layer.base_m) / gridSpacing_m));
    grid.spacing_m = (top_m - layer.base_m) / grid.cells;
    grid.perSpacing = 1 / grid.spacing_m;
    for (int j = 0; j <= grid.cells; ++j) {
      const double h_m = j == grid.cells ? top_m : layer.base_m + j * grid.spacing_m;
      const double p = pressureIn(layer, h_m);
      nodes.push_back({p, -g0_m_s2 * p / (airGasConstant_J_kgK * temperatureIn(layer, h_m))});
    }
  }

  int layerIndexAt(double h_m) const {
    int i = 0;
    while (i + 1 < layerCount && h_m >= layers[i + 1].base_m) ++i;
    return i;
  }

  double pressureAt(int i, double h_m) const {
    const Grid& grid = grids[i];
    const double u = (h_m - layers[i].base_m) * grid.perSpacing;
    // Below sea level, and an altitude that is not a number (a vessel at the planet's
    // centre), take the layer's formula; past the last cell, the last cell. Either way the
    // conversion to a cell index stays within int.
    if (!(u >= 0)) return pressureIn(layers[i], h_m);
    const int cell = u < grid.cells - 1 ? static_cast<int>(u) : grid.cells - 1;
    const double t = u - cell;
    const Node& a = nodes[grid.first + static_cast<std::size_t>(cell)];
    const Node& b = nodes[grid.first + static_cast<std::size_t>(cell) + 1];
    const double s = 1 - t;
    return (1 + 2 * t) * s * s * a.pressure_Pa + t * s * s * grid.spacing_m * a.slope_Pa_per_m +
           t * t * (3 - 2 * t) * b.pressure_Pa - t * t * s * grid.spacing_m * b.slope_Pa_per_m;
  }
};

const Table table;

AtmosphereSample tailSample(double alt_m) {
  const double exponent = (alt_m - atmosphereTableTop_m) / table.tailScaleHeight_m;
  AtmosphereSample air;
  air.temperature_K = table.topTemperature_K;
  if (exponent < largestTailExponent) {
    air.pressure_Pa = table.topPressure_Pa * std::exp(-exponent);
    air.density_kg_m3 = air.pressure_Pa / (airGasConstant_J_kgK * air.temperature_K);
  }
  return air;
}

}  // namespace

AtmosphereTrend atmosphereTrend(double alt_m) {
  AtmosphereTrend trend;
  trend.alt_m = alt_m;
  if (alt_m >= atmosphereTableTop_m) {  // isothermal: both fall off with the scale height
    trend.air = tailSample(alt_m);
    trend.dPressure_Pa_per_m = -trend.air.pressure_Pa / table.tailScaleHeight_m;
    trend.dDensity_kg_m3_per_m = -trend.air.density_kg_m3 / table.tailScaleHeight_m;
    return trend;
  }
  const double shrink = geopotentialRadius_m / (geopotentialRadius_m + alt_m);
  const double h_m = shrink * alt_m;  // geopotential altitude
  const double slope = shrink * shrink;
  const int layer = table.layerIndexAt(h_m);
  AtmosphereSample& air = trend.air;
  air.temperature_K = temperatureIn(table.layers[layer], h_m);
  air.pressure_Pa = table.pressureAt(layer, h_m);
  const double perRT = 1 / (airGasConstant_J_kgK * air.temperature_K);
  air.density_kg_m3 = air.pressure_Pa * perRT;
  trend.dTemperature_K_per_m = table.layers[layer].lapse_K_per_m * slope;
  trend.dPressure_Pa_per_m = -g0_m_s2 * air.density_kg_m3 * slope;  // hydrostatic
  // rho = p / (R T): d rho = dp / (R T) - rho dT / T
  trend.dDensity_kg_m3_per_m =
      (trend.dPressure_Pa_per_m -
       air.density_kg_m3 * airGasConstant_J_kgK * trend.dTemperature_K_per_m) *
      perRT;
  return trend;
}

AtmosphereSample standardAtmosphere(double alt_m) {
  return atmosphereTrend(alt_m).air;
}

double atmosphereTemperature_K(double alt_m) {
  if (alt_m >= atmosphereTableTop_m) return table.topTemperature_K;
  const double h_m = geopotentialOf(alt_m);
  return temperatureIn(table.layers[table.layerIndexAt(h_m)], h_m);
}

}  // namespace sim::flight
