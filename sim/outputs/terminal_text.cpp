/*
 * Walks the text by code point and copies it, except that control characters and bytes outside
 * UTF-8 are written as hex escapes, byte by byte. Line breaks and tabs count as controls, so the
 * result stays on one line; U+0085 comes out as \xc2\x85.
 */
#include "sim/outputs/terminal_text.h"

#include <cstdio>

#include "sim/outputs/utf8.h"

namespace sim::cli {
namespace {

constexpr char32_t firstPrintable = 0x20;
constexpr char32_t deleteCharacter = 0x7F;
constexpr char32_t lastC1Control = 0x9F;

bool isControl(char32_t code) {
  return code < firstPrintable || (code >= deleteCharacter && code <= lastC1Control);
}

void appendEscapedBytes(std::string& out, std::string_view bytes) {
  for (const char byte : bytes) {
    char escaped[8];
    // Where char is signed, a byte above 0x7F would print as the digits of a negative int without
    // the cast.
    std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(byte));
    out += escaped;
  }
}

}  // namespace

std::string terminalText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  forEachCodePoint(text, [&](char32_t code, std::string_view bytes) {
    if (code == notUtf8 || isControl(code))
      appendEscapedBytes(out, bytes);
    else
      out += bytes;
  });
  return out;
}

}  // namespace sim::cli
