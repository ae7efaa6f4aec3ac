/*
 * Computes density, temperature and pressure of the upper air from the height and the Sun's place.
 * The Sun and height first give an exospheric temperature, which then drives every fit: log
 * density, log helium, log molecular weight and the temperature profile. The logs are base 10, so
 * corrections added to them act as factors on the density. Helium is added as a separate mass
 * density, and the pressure follows last from the ideal gas law. Nothing is kept between calls.
 */
#include "sim/flight/thermosphere.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace sim::flight {
namespace {

using Fit5x6 = std::array<std::array<double, 6>, 5>;

// Polynomial fits of the upper atmosphere, transcribed as numbers.
constexpr std::array<Fit5x6, 8> densityFits{
    {{{{{-3.52085629e+01, 1.12921028e+03, -1.52747516e+04, 9.30204177e+04, -2.73439442e+05,
         3.14969634e+05}},
       {{3.91262208e+00, 1.19815810e+03, -3.55848094e+04, 3.64655435e+05, -1.57609709e+06,
         2.48772280e+06}},
       {{-8.64925858e+01, 8.63379360e+02, 1.89924264e+04, -3.29036395e+05, 1.68583089e+06,
         -2.89912393e+06}},
       {{1.50411921e+02, -3.57709109e+03, 2.50824047e+04, -1.20963117e+04, -4.28294274e+05,
         1.11190398e+06}},
       {{-7.10942779e+01, 1.97055758e+03, -1.96825320e+04, 8.43813722e+04, -1.34559332e+05,
         3.29409498e+03}}}},
     {{{{-5.33541178e+01, 1.97753256e+03, -2.99362006e+04, 2.11206780e+05, -7.20972149e+05,
         9.62596639e+05}},
       {{2.90055675e+01, -7.09147804e+02, 5.18728595e+03, -4.48302904e+03, -7.68410087e+04,
         2.12312699e+05}},
       {{-2.04643854e+01, 4.39853751e+02, -1.98979486e+03, -1.34997048e+04, 1.25623620e+05,
         -2.62279285e+05}},
       {{7.97714877e+00, -1.56871952e+02, 3.64316576e+02, 9.51001182e+03, -6.80569856e+04,
         1.33712984e+05}},
       {{-1.33585294e+00, 2.61546624e+01, -5.70066884e+01, -1.65372508e+03, 1.18125702e+04,
         -2.32999509e+04}}}},
     {{{{2.31191014e+01, -1.05777591e+03, 1.17722961e+04, -5.82766334e+04, 1.25458876e+05,
         -9.45292227e+04}},
       {{1.35529793e+02, 6.08797320e+02, -3.16413234e+04, 2.18816743e+05, -5.43470990e+05,
         4.40802570e+05}},
       {{-8.42431012e+02, 8.69056563e+03, -1.07632268e+03, -2.42291149e+05, 8.12301589e+05,
         -7.37940971e+05}},
       {{1.28733075e+03, -1.71592213e+04, 6.30262927e+04, 2.46128588e+04, -4.49043841e+05,
         5.09527260e+05}},
       {{-6.18120934e+02, 9.05267060e+03, -4.31245935e+04, 6.04409552e+04, 5.00745829e+04,
         -1.15419197e+05}}}},
     {{{{4.04176122e+01, -8.12772013e+02, 5.13004248e+03, -1.60017007e+04, 2.38471768e+04,
         -1.36310388e+04}},
       {{-1.30571901e+02, 2.27356511e+03, -1.50130763e+04, 4.77046885e+04, -7.19906407e+04,
         4.15349930e+04}},
       {{1.46680893e+02, -2.57726141e+03, 1.71714170e+04, -5.47349228e+04, 8.28465304e+04,
         -4.79358081e+04}},
       {{-7.12029554e+01, 1.25904483e+03, -8.44169798e+03, 2.69966778e+04, -4.09835788e+04,
         2.37785404e+04}},
       {{1.26960539e+01, -2.25497799e+02, 1.51879634e+03, -4.87030568e+03, 7.41192600e+03,
         -4.31023262e+03}}}},
     {{{{-1.81572147e+03, 9.85122122e+03, -1.82293162e+04, 1.29811344e+04, -1.53350954e+03,
         -1.26367969e+03}},
       {{9.79297163e+03, -5.39752453e+04, 1.00242982e+05, -7.11343013e+04, 7.81553694e+03,
         7.26579206e+03}},
       {{-1.83137427e+04, 9.99316898e+04, -1.78448116e+05, 1.10637478e+05, 7.03756219e+03,
         -2.09290906e+04}},
       {{1.38525479e+04, -7.25945601e+04, 1.14517833e+05, -3.82577652e+04, -4.67463592e+04,
         2.93609410e+04}},
       {{-3.45123396e+03, 1.62255300e+04, -1.64193391e+04, -1.66691482e+04, 3.51694860e+04,
         -1.49167582e+04}}}},
     {{{{-4.02133495e+01, 4.25578905e+02, -1.82166204e+03, 3.07023080e+03, -2.19684753e+03,
         5.49495863e+02}},
       {{-1.32698258e+02, 3.52812623e+02, 7.90535705e+02, -2.94154027e+03, 2.58511809e+03,
         -6.60422507e+02}},
       {{3.77886396e+02, -2.07788843e+03, 3.93427057e+03, -3.27663903e+03, 1.38277623e+03,
         -3.32807663e+02}},
       {{-2.80866017e+02, 1.72654309e+03, -3.96933359e+03, 4.42021654e+03, -2.53300602e+03,
         6.33570336e+02}},
       {{6.51353118e+01, -4.19147661e+02, 1.02799073e+03, -1.23077830e+03, 7.45138710e+02,
         -1.87981171e+02}}}},
     {{{{3.54869756e+02, -5.37085151e+02, -2.34958642e+01, 3.40707342e+02, -1.69847098e+02,
         2.49797337e+01}},
       {{-2.50868544e+03, 4.18258598e+03, -8.94184106e+02, -1.53158821e+03, 8.98569661e+02,
         -1.38961772e+02}},
       {{6.25274219e+03, -1.15111424e+04, 4.41792700e+03, 2.17904521e+03, -1.70479728e+03,
         2.82005813e+02}},
       {{-6.75537591e+03, 1.33891525e+04, -6.73281743e+03, -8.84134055e+02, 1.36309843e+03,
         -2.47286186e+02}},
       {{2.67576301e+03, -5.61058041e+03, 3.31260819e+03, -1.36976861e+02, -3.81241735e+02,
         7.89643901e+01}}}},
     {{{{1.28106144e+01, 2.02425105e+02, -5.75074276e+02, 5.10620714e+02, -1.89895280e+02,
         2.56957682e+01}},
       {{-3.38917904e+02, 1.66830201e+02, 8.25982311e+02, -1.03201223e+03, 4.34750107e+02,
         -6.28271027e+01}},
       {{6.86193462e+02, -1.14787559e+03, 2.32983196e+02, 4.85187352e+02, -2.98601120e+02,
         4.97107699e+01}},
       {{-4.66762722e+02, 9.91894020e+02, -6.50335882e+02, 8.21409740e+01, 5.42317977e+01,
         -1.40438474e+01}},
       {{1.02966235e+02, -2.43021528e+02, 1.99798890e+02, -6.52704815e+01, 5.03945902e+00,
         8.45050002e-01}}}}}};

// Rows go by powers of temperature and columns by powers of height, as in the density fits, but
// these take kelvin and kilometres unscaled, while the density fits take thousands of each.
constexpr std::array<Fit5x6, 3> heliumFits{
    {{{{{1.83154936e+01, -7.37400840e-02, 4.38416419e-04, -1.41119464e-06, 2.15363863e-09,
         -1.25513854e-12}},
       {{5.88755629e-03, -1.25107697e-04, 8.65702730e-07, -2.48383435e-09, 3.42194382e-12,
         -1.82725298e-15}},
       {{-4.81325706e-06, 1.03926920e-07, -7.21694577e-10, 2.00410722e-12, -2.62896070e-15,
         1.32158108e-18}},
       {{1.70173800e-09, -3.67927971e-11, 2.48153370e-13, -6.24498540e-16, 7.08565525e-19,
         -2.88739764e-22}},
       {{-2.12837367e-13, 4.55525822e-15, -2.85907444e-17, 5.56100355e-20, -3.27980417e-23,
         -7.82717842e-27}}}},
     {{{{1.62708865e+01, -1.95829652e-02, 2.51425106e-05, -2.98331353e-08, 1.80202809e-11,
         -4.24306744e-15}},
       {{-1.78681641e-02, 1.38612645e-04, -3.80633890e-07, 5.85585083e-10, -4.38287770e-13,
         1.26883016e-16}},
       {{3.07907898e-05, -2.53246272e-07, 7.69237606e-10, -1.21066317e-12, 9.20153031e-16,
         -2.69580744e-19}},
       {{-2.04343061e-08, 1.71418298e-10, -5.39476570e-13, 8.56163162e-16, -6.54393514e-19,
         1.92546917e-22}},
       {{4.64341888e-12, -3.93423008e-14, 1.26030389e-16, -2.00903018e-19, 1.54021961e-22,
         -4.54232921e-26}}}},
     {{{{1.87334592e+01, -2.36253018e-02, 1.89389910e-05, -1.13219809e-08, 3.46501347e-12,
         -4.15670958e-16}},
       {{2.28568321e-02, -6.90761294e-05, 1.14595980e-07, -7.43832646e-11, 2.30894316e-14,
         -2.79192982e-18}},
       {{-6.86077568e-05, 2.25167974e-07, -3.18325867e-10, 2.04028767e-13, -6.32046641e-17,
         7.63279237e-21}},
       {{5.37962260e-08, -1.79593742e-10, 2.46107555e-13, -1.57319125e-16, 4.87141850e-20,
         -5.88111152e-24}},
       {{-1.32755885e-11, 4.46365926e-14, -6.04042307e-17, 3.85703179e-20, -1.19413886e-23,
         1.44145505e-27}}}}}};

// Laid out the other way round from Fit5x6: rows go by powers of height and columns by powers of
// temperature, both in thousands. fitValue can't evaluate it.
constexpr std::array<std::array<double, 5>, 9> molecularWeightFit{
    {{{3.60906627e+00, -1.35761290e+01, 2.55465982e+01, -1.77204699e+01, 4.07696683e+00}},
     {{-1.35606636e+01, 1.29084956e+02, -2.84612534e+02, 2.12822504e+02, -5.11308350e+01}},
     {{-1.25207810e+01, -3.19579690e+02, 9.77718751e+02, -8.21851276e+02, 2.09837747e+02}},
     {{6.98268484e+01, 4.02801988e+02, -1.69988881e+03, 1.57164796e+03, -4.21561534e+02}},
     {{-8.44186988e+01, -2.88755547e+02, 1.67090876e+03, -1.67274401e+03, 4.67667119e+02}},
     {{4.42735679e+01, 1.24592950e+02, -9.68963604e+02, 1.03850337e+03, -3.01006087e+02}},
     {{-7.92712088e+00, -3.81200493e+01, 3.34875778e+02, -3.77385160e+02, 1.12634338e+02}},
     {{-1.14988223e+00, 9.20028301e+00, -6.52157331e+01, 7.51024325e+01, -2.28683127e+01}},
     {{4.13670214e-01, -1.18725773e+00, 5.60433585e+00, -6.36983671e+00, 1.95706136e+00}}}};

constexpr double pi = std::numbers::pi;
constexpr double solarFlux = 140;
constexpr double geomagneticIndex = 3;
// 832.6 K at the flux index above. semiAnnualFactor also takes its phase from this value, so a
// change of flux alters both the temperature and the seasonal density term.
constexpr double nightMinimumBase_K = 379 + 3.24 * solarFlux;  // T_c
constexpr double mesopause_K = 188;
// Each density band has two fits, and this temperature chooses between them.
constexpr double hotSectionAbove_K = 850;
// Upper edges of the bands. The last one is no cut-off: bandOf keeps the last band for greater
// heights, where the polynomial is simply carried on.
constexpr std::array<double, 4> densityBandTops_km{180, 500, 1000, 2500};
constexpr std::array<double, 3> heliumBandTops_km{500, 1000, 2500};
constexpr double heliumWeight = 4.002;
constexpr double avogadro_per_kmol = 6.02257e26;
// Per kmol, so that a molecular weight in kg/kmol needs no further factor.
constexpr double gasConstant_J_kmolK = 8315.12;

// A height equal to a top stays in the lower band: with the density tops, 500 km gives band 1 and
// 500.1 km gives band 2. The test on count keeps the index within the table for heights above the
// last top, and count must be at least 1.
std::size_t bandOf(double z_km, const double* tops, std::size_t count) {
  std::size_t i = 0;
  while (i + 1 < count && z_km > tops[i]) ++i;
  return i;
}

// Sums coefficient * t^row * z^column, building the powers as it goes. The caller must pass t and
// z in the units the table was fitted in.
double fitValue(const Fit5x6& fit, double t, double z) {
  double sum = 0, tPower = 1;
  for (const auto& row : fit) {
    double zPower = 1;
    for (const double coefficient : row) {
      sum += coefficient * tPower * zPower;
      zPower *= z;
    }
    tPower *= t;
  }
  return sum;
}

double logDensity(double z_km, double exo_K) {
  const std::size_t band = bandOf(z_km, densityBandTops_km.data(), densityBandTops_km.size());
  // The fits lie in pairs, cooler first. At 600 km and 900 K the band is 2 and the section 5,
  // evaluated at t = 0.9 and z = 0.6; exactly 850 K still takes the cooler fit.
  const std::size_t section = 2 * band + (exo_K > hotSectionAbove_K ? 1 : 0);
  return fitValue(densityFits[section], exo_K / 1000, z_km / 1000);
}

double logHelium(double z_km, double exo_K) {
  const std::size_t band = bandOf(z_km, heliumBandTops_km.data(), heliumBandTops_km.size());
  // No division by 1000 here, unlike logDensity: the tiny high-order coefficients expect plain K
  // and km.
  return fitValue(heliumFits[band], exo_K, z_km);
}

double logMolecularWeight(double z_km, double exo_K) {
  const double z = z_km / 1000, t = exo_K / 1000;
  double sum = 0, zPower = 1;
  // The outer loop raises the height and the inner one the temperature, to match the table's
  // layout.
  for (const auto& row : molecularWeightFit) {
    double tPower = 1;
    for (const double coefficient : row) {
      sum += coefficient * zPower * tPower;
      tPower *= t;
    }
    zPower *= z;
  }
  return sum;
}

// The share of the upper part of the geomagnetic terms at a height.
double upperShare(double z_km) {
  // A smooth step centred on 350 km: about 0.02 at 300 km, 0.5 at 350 km and 0.98 at 400 km. The
  // lower terms use one minus this, so the two shares add up to 1.
  return 0.5 * (std::tanh(0.04 * (z_km - 350)) + 1);
}

// The profile is two arctangent curves that meet at the inflexion height, 125 km, with the same
// temperature tx and the same slope. The lower one falls toward the mesopause temperature and the
// upper one rises toward exo_K.
double temperatureAt_K(double z_km, double exo_K) {
  constexpr double inflexion_km = 125;
  // The early return also guards the divisions below: z_km - 90 would be zero at 90 km, and both
  // spans shrink to zero as exo_K nears the mesopause temperature.
  if (z_km < 91 || exo_K < mesopause_K + 0.1) return mesopause_K;
  // The temperature at the inflexion, about 410 K for exo_K = 1000. It rises by less than half a
  // kelvin per kelvin of exo_K, so it stays between the mesopause and exospheric temperatures and
  // both spans are positive.
  const double tx = mesopause_K + 110.5 * std::asinh(0.0045 * (exo_K - mesopause_K));
  // The factor pi / 2 cancels the one dividing the spans below, so the real slope at 125 km is 1.9
  // (tx - 188) / 35, about 12 K/km for exo_K = 1000.
  const double gradient = (pi / 2) * 1.9 * (tx - mesopause_K) / 35;
  const double dz = z_km - inflexion_km;
  if (z_km < 126) {
    // Near the bottom this ratio grows quickly: at 91 km it is -34, which makes the last factor
    // below about 1966 and drives the arctangent close to its limit, so the temperature joins the
    // constant 188 K.
    const double r = dz / (z_km - 90);
    const double span = tx - mesopause_K;
    return tx + span / (pi / 2) * std::atan(gradient / span * dz * (1 + 1.7 * r * r));
  }
  // The arctangent tends to pi / 2 with height, so the result approaches tx + span, which is
  // exo_K, without passing it.
  const double span = exo_K - tx;
  return tx + span / (pi / 2) * std::atan(gradient / span * dz * (1 + 5.5e-5 * dz * dz));
}

}  // namespace

double semiAnnualFactor() {
  // The seasonal phase is taken from T_c in K, as the model has it.
  return 0.02835 + 0.3817 * (1 + 0.4671 * std::sin(2 * pi * nightMinimumBase_K + 4.137)) *
                       std::sin(4 * pi * nightMinimumBase_K + 4.259);
}

double exosphericTemperature_K(double z_km, const SunAngles& sun) {
  // The Sun's hour angle seen from longitude 0, positive once the Sun has moved west of it.
  const double hourAngle = -sun.lng_rad;
  // fmod keeps the sign of its argument, so 3 pi is added to make it positive for longitudes
  // within half a turn, and pi is taken off afterwards to leave tau in [-pi, pi). An hour angle of
  // 0 gives about -0.574.
  double tau = hourAngle - 0.64577 + 0.10472 * std::sin(hourAngle + 0.7505) + 3 * pi;
  tau = std::fmod(tau, 2 * pi) - pi;
  // (1 - cos x) / 2 is the squared sine of x / 2, so the power 1.1 gives the sine to the 2.2, and
  // the next line does the same for the cosine. With the Sun over the equator a is 0 and c is 1.
  const double a = std::pow(0.5 * (1 - std::cos(sun.lat_rad)), 1.1);
  const double c = std::pow(0.5 * (1 + std::cos(sun.lat_rad)), 1.1);
  const double cosHalf = std::cos(tau / 2);
  // tau / 2 stays within a quarter turn, so the cosine is not negative and its cube only adds
  // heat. With the Sun over the equator the result runs from 832.6 K at tau = -pi to about 1082 K
  // at tau = 0.
  const double nightMinimum_K =
      nightMinimumBase_K * (1 + 0.3 * (a + (c - a) * cosHalf * cosHalf * cosHalf));
  const double e = std::exp(geomagneticIndex);
  // At index 3 the upper form adds about 84.6 K and the lower about 42.4 K; the share blends them,
  // giving 63.5 K at 350 km. This blend is where the height enters the exospheric temperature.
  const double upper = 28 * geomagneticIndex + 0.03 * e;
  const double lower = 14 * geomagneticIndex + 0.02 * e;
  const double share = upperShare(z_km);
  return nightMinimum_K + lower * (1 - share) + upper * share;
}

AtmosphereSample thermosphere(double alt_m, const SunAngles& sun) {
  const double z_km = alt_m / 1000;
  const double exo_K = exosphericTemperature_K(z_km, sun);
  const double e = std::exp(geomagneticIndex);
  // Fades out with height as the temperature form takes over. Well below 350 km it is about 0.036,
  // a factor of 1.09 on the density.
  const double geomagneticLog = (0.012 * geomagneticIndex + 1.2e-5 * e) * (1 - upperShare(z_km));
  const double semiAnnualLog =
      (5.876e-7 * std::pow(z_km, 2.33) + 0.06328) * std::exp(-2.868e-3 * z_km) * semiAnnualFactor();
  // The sine is taken at pi / 4 because the vessel's latitude is 0, and its cube cancels the
  // constant to about 1e-8. The Sun's latitude therefore has practically no effect on the helium
  // here.
  const double heliumCorrection =
      0.65 * std::abs(sun.lat_rad) / 0.4091609 * (std::pow(std::sin(pi / 4), 3) - 0.3535534);
  // Dividing kg per kmol by particles per kmol turns a number density into a mass density.
  const double helium_kg_m3 = std::pow(10.0, logHelium(z_km, exo_K) + heliumCorrection - 1) *
                              heliumWeight / avogadro_per_kmol;
  AtmosphereSample air;
  // Helium is added after the power of ten, so the geomagnetic and semi-annual factors scale the
  // fitted density but not the helium.
  air.density_kg_m3 =
      std::pow(10.0, logDensity(z_km, exo_K) + geomagneticLog + semiAnnualLog) + helium_kg_m3;
  air.temperature_K = temperatureAt_K(z_km, exo_K);
  const double weight = std::pow(10.0, logMolecularWeight(z_km, exo_K));
  // The ideal gas law, p = rho R T / M. It reads the density, helium included, and the temperature
  // from the sample, so both must be set before it.
  air.pressure_Pa = air.density_kg_m3 * gasConstant_J_kmolK * air.temperature_K / weight;
  return air;
}

}  // namespace sim::flight
