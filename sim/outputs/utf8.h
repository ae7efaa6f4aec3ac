// UTF-8 as the standard defines it: shortest forms only, no surrogates, nothing above U+10FFFF.
// Names in scenarios and meshes are bytes from the user; each output that must be valid text
// decodes them with this and decides what a byte outside the encoding becomes.
#pragma once

#include <cstddef>
#include <string_view>

namespace sim::cli {

inline constexpr char32_t notUtf8 = 0xFFFFFFFF;
inline constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";  // U+FFFD

// The code point that starts at text[at], and `at` moved past it; on a byte that starts no
// valid sequence, notUtf8 and `at` moved past that byte alone.
char32_t nextCodePoint(std::string_view text, std::size_t& at);

// Calls each(code, bytes) for every code point of `text` in turn, with its bytes; a byte that
// starts no valid sequence comes alone, as notUtf8.
template <typename Each>
void forEachCodePoint(std::string_view text, Each&& each) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = at;
    const char32_t code = nextCodePoint(text, at);
    each(code, text.substr(start, at - start));
  }
}

}  // namespace sim::cli
