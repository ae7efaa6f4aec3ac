/*
 * Reads a number with from_chars, which ignores the locale and skips no spaces, and gives nullopt
 * unless the whole text was used.
 */
#include "sim/cli/number_text.h"

#include <charconv>
#include <cmath>

namespace sim::cli {

std::optional<double> strictDouble(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars also reads "inf" and "nan", so finiteness needs a test of its own.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
      !std::isfinite(value))
    return std::nullopt;
  return value;
}

std::optional<std::uint64_t> strictUnsigned(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace sim::cli
