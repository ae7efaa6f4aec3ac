/*
 * Builds the text of error messages: the place in front of the message, and user tokens cut to a
 * bounded length.
 */
#include "sim/runtime/host_error.h"

#include <sstream>

namespace sim {

std::string HostError::where() const {
  std::ostringstream out;
  if (!file_.empty()) {
    out << file_;
    if (line_ > 0) out << ':' << line_;
    out << ": ";
  }
  out << what();
  return out.str();
}

std::string shortToken(std::string_view token) {
  if (token.size() <= quotedBytes) return std::string(token);
  std::size_t cut = quotedBytes;
  constexpr unsigned char continuationMask = 0xC0, continuationByte = 0x80;
  // With a three-byte character at bytes 39 to 41, byte 40 is a continuation byte, so the cut
  // moves back to 39.
  while (cut > 0 && (static_cast<unsigned char>(token[cut]) & continuationMask) == continuationByte)
    --cut;
  return std::string(token.substr(0, cut)) + "...";
}

std::string quotedToken(std::string_view token) {
  return "'" + shortToken(token) + "'";
}

}  // namespace sim
