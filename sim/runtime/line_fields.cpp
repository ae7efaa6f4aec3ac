/*
 * Splits a line into fields and turns a field into a number in two steps: a check of its spelling,
 * then std::from_chars for the value. The parse functions answer a bad field with an empty
 * optional; the read functions build on them and throw a HostError that tells a misspelt number
 * from one out of range. The fields are views, so the text they were cut from must outlive them.
 */
#include "sim/runtime/line_fields.h"

#include <charconv>
#include <cstdio>
#include <string>

#include "sim/runtime/host_error.h"

namespace sim {
namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Moves `at` past a run of digits; true when there was at least one.
bool skipDigits(std::string_view text, std::size_t& at) {
  const std::size_t start = at;
  while (at < text.size() && isDigit(text[at])) ++at;
  return at > start;
}

bool skipSign(std::string_view text, std::size_t& at) {
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  return true;
}

// [+-] (digits [. digits] | . digits) [(e|E) [+-] digits], and nothing after.
bool isDecimalNumber(std::string_view text) {
  std::size_t at = 0;
  skipSign(text, at);
  bool digits = skipDigits(text, at);
  if (at < text.size() && text[at] == '.') {
    ++at;
    // skipDigits must stand first: with `digits` already true, the other order would skip the
    // call, leave `at` before the 5 of "1.5" and refuse the number. Both "1." and ".5" pass, "."
    // does not.
    digits = skipDigits(text, at) || digits;
  }
  if (!digits) return false;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    skipSign(text, at);
    if (!skipDigits(text, at)) return false;
  }
  return at == text.size();
}

bool isDecimalInteger(std::string_view text) {
  std::size_t at = 0;
  skipSign(text, at);
  return skipDigits(text, at) && at == text.size();
}

// from_chars takes no leading '+'.
std::string_view withoutPlus(std::string_view field) {
  // The spelling check has already refused "+-5", so dropping the plus cannot turn it into a valid
  // number.
  return !field.empty() && field.front() == '+' ? field.substr(1) : field;
}

std::string shown(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

}  // namespace

std::vector<std::string_view> splitFields(std::string_view text) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && isBlank(text[at])) ++at;
    const std::size_t start = at;
    while (at < text.size() && !isBlank(text[at])) ++at;
    // Blanks at the end of the text leave nothing after `start`, so they add no empty field.
    if (at > start) fields.push_back(text.substr(start, at - start));
  }
  return fields;
}

std::optional<double> parseNumber(std::string_view field) {
  // from_chars alone would accept "inf" and "nan", and would stop quietly at the comma of "1,5".
  if (!isDecimalNumber(field)) return std::nullopt;
  const std::string_view digits = withoutPlus(field);
  double value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

std::optional<long long> parseInteger(std::string_view field, long long min, long long max) {
  if (!isDecimalInteger(field)) return std::nullopt;
  const std::string_view digits = withoutPlus(field);
  long long value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  // The value is compared as long long, before a caller narrows it: 4294967297 is refused against
  // INT_MAX instead of wrapping to 1.
  if (value < min || value > max) return std::nullopt;
  return value;
}

double readNumber(std::string_view field, std::string_view what, double min, double max) {
  if (!isDecimalNumber(field))
    throw HostError(std::string(what) + ": " + quotedToken(field) + " is not a number");
  // The spelling has passed by now, so an empty result can only mean a value such as 1e999 that
  // double cannot hold.
  const std::optional<double> value = parseNumber(field);
  if (!value)
    throw HostError(std::string(what) + ": " + quotedToken(field) +
                    " is beyond the range of a floating-point number");
  if (*value < min || *value > max)
    throw HostError(std::string(what) + ": " + quotedToken(field) + " is out of range (" +
                    shown(min) + " to " + shown(max) + ")");
  return *value;
}

long long readInteger(std::string_view field, std::string_view what, long long min, long long max) {
  if (!isDecimalInteger(field))
    throw HostError(std::string(what) + ": " + quotedToken(field) + " is not a whole number");
  const std::optional<long long> value = parseInteger(field, min, max);
  if (!value)
    throw HostError(std::string(what) + ": " + quotedToken(field) + " is out of range (" +
                    std::to_string(min) + " to " + std::to_string(max) + ")");
  return *value;
}

}  // namespace sim
