#include "sim/outputs/utf8.h"

namespace sim::cli {
namespace {

constexpr char32_t maxCodePoint = 0x10FFFF;
constexpr char32_t firstSurrogate = 0xD800;
constexpr char32_t lastSurrogate = 0xDFFF;

// Bytes that follow a lead byte, and the smallest code point a sequence of that length may
// hold (a smaller one is an overlong form).
struct SequenceShape {
  std::size_t continuations = 0;
  char32_t bits = 0;
  char32_t smallest = 0;
};

bool shapeOf(unsigned char lead, SequenceShape& shape) {
  if (lead < 0x80)
    shape = {0, lead, 0};
  else if ((lead & 0xE0) == 0xC0)
    shape = {1, lead & 0x1Fu, 0x80};
  else if ((lead & 0xF0) == 0xE0)
    shape = {2, lead & 0x0Fu, 0x800};
  else if ((lead & 0xF8) == 0xF0)
    shape = {3, lead & 0x07u, 0x10000};
  else
    return false;
  return true;
}

}  // namespace

char32_t nextCodePoint(std::string_view text, std::size_t& at) {
  const std::size_t start = at++;
  SequenceShape shape;
  if (!shapeOf(static_cast<unsigned char>(text[start]), shape)) return notUtf8;
  if (text.size() - start <= shape.continuations) return notUtf8;
  char32_t code = shape.bits;
  for (std::size_t i = 1; i <= shape.continuations; ++i) {
    const auto byte = static_cast<unsigned char>(text[start + i]);
    if ((byte & 0xC0) != 0x80) return notUtf8;
    code = (code << 6) | (byte & 0x3Fu);
  }
  if (code < shape.smallest || code > maxCodePoint ||
      (code >= firstSurrogate && code <= lastSurrogate))
    return notUtf8;
  at = start + 1 + shape.continuations;
  return code;
}

}  // namespace sim::cli
