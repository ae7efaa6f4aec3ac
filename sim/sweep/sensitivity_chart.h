// sensitivity.svg: what drives a sweep's spread, as bars. Two panels, the capsule's total
// touchdown speed and its landing distance; in each, one bar per dispersed quantity, as long
// as the size of its rank correlation with the outcome and coloured by its sign, largest
// first, labelled with the correlation and the share of the spread it explains.
#pragma once

#include <string>

#include "sim/sweep/sweep_summary.h"

namespace sim::cli {

std::string sensitivitySvg(const SweepSummary& summary, const std::string& title);

}  // namespace sim::cli
