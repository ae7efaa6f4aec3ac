// The dispersions of a sweep: which start quantities are spread, and how. A small text file,
// one quantity a line:
//
//   altitude_m    normal  0 300   ; added to the capsule's altitude, with its riders
//   rate_deg_s    uniform -3 3    ; each axis
//
// `;` starts a comment; blank lines are skipped. A quantity appears at most once; one that is
// left out is not spread.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace sim::cli {

enum class Quantity { Altitude, Speed, Attitude, Rate, Wind, Count };

enum class Spread { None, Normal, Uniform };

struct Distribution {
  Spread spread = Spread::None;
  double a = 0;  // normal: mean; uniform: low end
  double b = 0;  // normal: standard deviation (>= 0); uniform: high end (>= a)
};

struct Dispersions {
  std::array<Distribution, static_cast<std::size_t>(Quantity::Count)> of{};
  const Distribution& operator[](Quantity q) const { return of[static_cast<std::size_t>(q)]; }
  Distribution& operator[](Quantity q) { return of[static_cast<std::size_t>(q)]; }
};

// The name a quantity has in the file: "altitude_m", "speed_m_s", "attitude_deg",
// "rate_deg_s", "wind_m_s".
std::string_view quantityName(Quantity q);

// Reads dispersion text; throws HostError naming `fileName` and the line on an unknown
// quantity or distribution, a missing or extra field, a field that is not a finite number,
// a negative standard deviation, a uniform range whose ends are swapped, or a quantity given
// twice.
Dispersions parseDispersions(std::string_view text, const std::string& fileName);
// Reads the file; throws HostError when it cannot be read.
Dispersions loadDispersions(const std::string& file, std::string* text = nullptr);

}  // namespace sim::cli
