// Text from the user (vessel, mesh and attachment names, paths) as it is shown on stdout and
// stderr: every control character, and every byte that is not UTF-8, is shown as \xNN, so that
// nothing in a name reaches the terminal as a command.
#pragma once

#include <string>
#include <string_view>

namespace sim::cli {

// Line breaks included: one name stays on one line.
std::string terminalText(std::string_view text);

}  // namespace sim::cli
