// How `nerova-sim inspect` writes numbers and vectors in its listings: six significant digits.
#pragma once

#include <string>

#include "host/vector3.h"

namespace sim::cli {

std::string listingNumber(double value);
std::string listingVector(const VECTOR3& v);  // "(x, y, z)"

}  // namespace sim::cli
