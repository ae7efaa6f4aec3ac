/*
 * Turns dispersion text into one distribution per quantity, line by line. Each line loses its
 * comment, is split into fields, has its quantity looked up by name and its distribution checked;
 * blank lines are skipped but still counted, so that errors point to the right line. The first bad
 * line stops the parse with a HostError.
 */
#include "sim/sweep/dispersion_file.h"

#include <vector>

#include "sim/runtime/host_error.h"
#include "sim/runtime/input_file.h"
#include "sim/runtime/line_fields.h"

namespace sim::cli {
namespace {

// The order must match the Quantity enumerators, because the index is cast to the enum when
// reading and back when naming. A new quantity also needs adding to the error text in quantityOf.
constexpr std::string_view quantityNames[] = {"altitude_m", "speed_m_s", "attitude_deg",
                                              "rate_deg_s", "wind_m_s"};

// The fields of a line, its comment cut and a carriage return dropped.
std::vector<std::string_view> fieldsOf(std::string_view line) {
  // Without a semicolon find gives npos and substr keeps the whole line. The fields are views into
  // the caller's text, which must outlive them.
  line = line.substr(0, line.find(';'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return splitFields(line);
}

Quantity quantityOf(std::string_view name, const std::string& file, int line) {
  for (std::size_t i = 0; i < std::size(quantityNames); ++i)
    if (quantityNames[i] == name) return static_cast<Quantity>(i);
  throw HostError("unknown quantity " + quotedToken(name) +
                      ": want altitude_m, speed_m_s, attitude_deg, rate_deg_s or wind_m_s",
                  file, line);
}

double numberField(std::string_view text, const char* what, const std::string& file, int line) {
  const auto value = parseNumber(text);
  if (!value)
    throw HostError(std::string("bad ") + what + " " + quotedToken(text) + ": want a number", file,
                    line);
  return *value;
}

// Needs at least two fields, which the caller checks. "wind_m_s normal 0 3" gives a = 0 and b = 3;
// for uniform, a and b are the low and high ends. A standard deviation of 0 or equal ends are
// accepted, leaving a single value.
Distribution distributionOf(const std::vector<std::string_view>& fields, const std::string& file,
                            int line) {
  Distribution d;
  if (fields[1] == "normal") {
    d.spread = Spread::Normal;
  } else if (fields[1] == "uniform") {
    d.spread = Spread::Uniform;
  } else {
    throw HostError("unknown distribution " + quotedToken(fields[1]) + ": want normal or uniform",
                    file, line);
  }
  const bool normal = d.spread == Spread::Normal;
  if (fields.size() != 4)
    throw HostError(
        std::string(fields[0]) + ": want " + (normal ? "normal MEAN SD" : "uniform LOW HIGH"), file,
        line);
  d.a = numberField(fields[2], normal ? "mean" : "low end", file, line);
  d.b = numberField(fields[3], normal ? "standard deviation" : "high end", file, line);
  if (normal && d.b < 0) throw HostError("standard deviation below 0", file, line);
  if (!normal && d.b < d.a)
    throw HostError("uniform range whose high end is below its low end", file, line);
  return d;
}

}  // namespace

std::string_view quantityName(Quantity q) {
  return quantityNames[static_cast<std::size_t>(q)];
}

Dispersions parseDispersions(std::string_view text, const std::string& fileName) {
  Dispersions dispersions;
  int lineNumber = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    // A last line without a newline ends at the text's size. For "a\nb", of size 3, start goes 0,
    // 2, 4 and the loop stops; text ending in a newline gives one more, empty line.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    ++lineNumber;
    const auto fields = fieldsOf(text.substr(start, end - start));
    start = end + 1;
    if (fields.empty()) continue;
    const Quantity quantity = quantityOf(fields[0], fileName, lineNumber);
    if (fields.size() < 2)
      throw HostError(std::string(fields[0]) + ": want a distribution, normal or uniform", fileName,
                      lineNumber);
    // Spread::None doubles as the mark of a quantity not yet given, so distributionOf must always
    // set another spread for repeats to be caught.
    if (dispersions[quantity].spread != Spread::None)
      throw HostError(std::string(fields[0]) + " is given twice", fileName, lineNumber);
    dispersions[quantity] = distributionOf(fields, fileName, lineNumber);
  }
  return dispersions;
}

Dispersions loadDispersions(const std::string& file, std::string* text) {
  const std::string read = readInputFile(file, "dispersion file");
  // Filled before parsing, so the caller has the text even when the parse throws.
  if (text != nullptr) *text = read;
  return parseDispersions(read, file);
}

}  // namespace sim::cli
