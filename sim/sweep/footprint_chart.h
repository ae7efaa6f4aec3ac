// footprint.svg: the landing points of every vessel of a sweep's ok runs, one colour per
// vessel, with each vessel's 3-sigma landing ellipse, beside a histogram of the first
// vessel's (the capsule's) total touchdown speed.
#pragma once

#include <string>

#include "sim/sweep/sweep_summary.h"

namespace sim::cli {

std::string footprintSvg(const SweepSummary& summary, const std::string& title);

}  // namespace sim::cli
