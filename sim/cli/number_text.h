// Strict reading of numbers typed on the command line or written in the tool's own files: the
// whole text must be one finite decimal number, nothing before or after it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace sim::cli {

std::optional<double> strictDouble(std::string_view text);
// A whole number of at most 64 bits, no sign.
std::optional<std::uint64_t> strictUnsigned(std::string_view text);

}  // namespace sim::cli
