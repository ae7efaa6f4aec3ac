// `nerova-sim inspect CLASS`: loads a class's module, creates one vessel of it and shows what
// the class declared, with the polar of each airfoil's coefficient function.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "host/records.h"

namespace sim::cli {

struct InspectOptions {
  std::string className;
  std::string root;   // empty: the add-on tree next to the executable
  std::string polar;  // CSV of every airfoil's coefficients against the angle of attack
  std::string plot;   // SVG of the same
};

// Exit code: 0 done, 2 bad input (an unknown class, a module that cannot be loaded), 1 a
// failure inside the tool.
int runInspect(const InspectOptions& options, std::ostream& out, std::ostream& err);

struct PolarSample {
  double aoa_deg = 0;
  double cl = 0, cm = 0, cd = 0;
};

// The polar is sampled from -180 to +180 degrees in 1-degree steps at these conditions.
inline constexpr int polarFirst_deg = -180;
inline constexpr int polarLast_deg = 180;
inline constexpr double polarMach = 0.5;
inline constexpr double polarReynolds = 1e7;

std::vector<PolarSample> samplePolar(AirfoilCoeffFunc coefficients);

// CSV "aoa_deg,cl,cm,cd", the coefficients to 10 decimals; with more than one airfoil, a
// leading "airfoil" column (0, 1, ...).
std::string polarCsv(const std::vector<std::vector<PolarSample>>& airfoils);
// cl, cm and cd against the angle of attack, one panel each, one curve per airfoil.
// `names` label the airfoils in the legend ("airfoil N" where one is missing).
std::string polarSvg(const std::string& className,
                     const std::vector<std::vector<PolarSample>>& airfoils,
                     const std::vector<std::string>& names = {});

}  // namespace sim::cli
