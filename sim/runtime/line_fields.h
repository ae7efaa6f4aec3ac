// The fields of a scenario line and strict numbers: a field is a number only when the whole of
// it is one. Every value the host reads from a file goes through here, so that "nan", "1e",
// "6383010,5" or a value that does not fit is refused the same way everywhere.
#pragma once

#include <climits>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// The fields of `text`, split at runs of blanks and tabs; none is empty.
std::vector<std::string_view> splitFields(std::string_view text);

// The whole field as a finite decimal number: an optional sign, digits with an optional
// decimal point (at least one digit), an optional exponent `e` or `E` with an optional sign
// and at least one digit. Nothing else: no blank, no "nan" or "inf", no hexadecimal, no comma.
// Empty when the field is not such a number or its value lies beyond the range of double.
std::optional<double> parseNumber(std::string_view field);

// The whole field as a decimal integer within [min, max]: an optional sign and digits only.
// Empty when it is not one or does not fit; a value is never wrapped.
std::optional<long long> parseInteger(std::string_view field, long long min = INT_MIN,
                                      long long max = INT_MAX);

// As parseNumber and parseInteger, but a field that is not a number within [min, max] throws
// HostError with a message naming `what`, the field and the range, without file or line:
// "RPOS: 'nan' is not a number", "tank index '4294967297' is out of range (0 to 2147483647)".
double readNumber(std::string_view field, std::string_view what,
                  double min = std::numeric_limits<double>::lowest(),
                  double max = std::numeric_limits<double>::max());
long long readInteger(std::string_view field, std::string_view what, long long min = INT_MIN,
                      long long max = INT_MAX);

}  // namespace sim
