/*
 * Makes text printable on a terminal by walking it one code point at a time, copying printable
 * ones unchanged and writing the bytes of control characters and malformed UTF-8 as hex escapes.
 */
#include "sim/cli/terminal_text.h"

#include <cstdio>

#include "sim/cli/utf8.h"

namespace sim::cli {
namespace {

constexpr char32_t firstPrintable = 0x20;
constexpr char32_t deleteCharacter = 0x7F;
constexpr char32_t lastC1Control = 0x9F;

// Newline and tab count as controls too, so the result stays on one line.
bool isControl(char32_t code) {
  return code < firstPrintable || (code >= deleteCharacter && code <= lastC1Control);
}

void appendEscapedBytes(std::string& out, std::string_view bytes) {
  for (const char byte : bytes) {
    char escaped[8];
    // The cast stops a negative char from being sign-extended into eight hex digits; an escape
    // takes four characters and the terminator.
    std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(byte));
    out += escaped;
  }
}

}  // namespace

std::string terminalText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = at;
    // Moves `at` past the bytes it read, which ends the loop and delimits the slice below. U+009B,
    // stored as c2 9b, comes out as \xc2\x9b.
    const char32_t code = nextCodePoint(text, at);
    const std::string_view bytes = text.substr(start, at - start);
    if (code == notUtf8 || isControl(code))
      appendEscapedBytes(out, bytes);
    else
      out += bytes;
  }
  return out;
}

}  // namespace sim::cli
