/*
 * Formats with %.6g, which drops trailing zeros and turns to an exponent for large or tiny values:
 * 1234567 gives 1.23457e+06.
 */
#include "sim/outputs/listing_text.h"

#include <cstdio>

namespace sim::cli {

std::string listingNumber(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.6g", value);
  return buffer;
}

std::string listingVector(const VECTOR3& v) {
  return "(" + listingNumber(v.x) + ", " + listingNumber(v.y) + ", " + listingNumber(v.z) + ")";
}

}  // namespace sim::cli
