/*
 * Builds JSON text by appending to one string. Each field writer calls key first, which adds the
 * comma and the quoted name, and then appends its value; line() supplies the closing brace.
 */
#include "sim/outputs/json_line.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "sim/outputs/utf8.h"

namespace sim::cli {

std::string jsonNumber(double value) {
  if (!std::isfinite(value)) return "null";
  char buffer[32];
  // to_chars gives the shortest digits that parse back to the same double, at most 24 characters,
  // and no terminating zero, so the string ends at result.ptr.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

namespace {

// A character below U+0080 inside a JSON string.
void appendAscii(std::string& out, char c) {
  switch (c) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    default:
      if (static_cast<unsigned char>(c) < 0x20) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
        out += escaped;
      } else {
        out += c;
      }
  }
}

}  // namespace

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  forEachCodePoint(text, [&](char32_t code, std::string_view bytes) {
    if (code == notUtf8)
      out += replacementCharacter;
    else if (bytes.size() > 1)
      out += bytes;
    else
      appendAscii(out, bytes.front());
  });
  return out + "\"";
}

void JsonLine::key(std::string_view key) {
  // body_ starts as a lone brace, so a length above 1 means that a field is already there and a
  // comma is due.
  if (body_.size() > 1) body_ += ",";
  body_ += jsonString(key);
  body_ += ":";
}

JsonLine& JsonLine::field(std::string_view name, double value) {
  key(name);
  body_ += jsonNumber(value);
  return *this;
}

JsonLine& JsonLine::field(std::string_view name, long long value) {
  key(name);
  body_ += std::to_string(value);
  return *this;
}

JsonLine& JsonLine::field(std::string_view name, bool value) {
  key(name);
  body_ += value ? "true" : "false";
  return *this;
}

JsonLine& JsonLine::field(std::string_view name, std::string_view text) {
  key(name);
  body_ += jsonString(text);
  return *this;
}

JsonLine& JsonLine::null(std::string_view name) {
  key(name);
  body_ += "null";
  return *this;
}

// json goes in unchecked, so it must be one complete value without a line break.
JsonLine& JsonLine::raw(std::string_view name, std::string_view json) {
  key(name);
  body_ += json;
  return *this;
}

}  // namespace sim::cli
