/*
 * Feeds numbers and byte strings to the output formatters and compares the results with exact
 * values. Each name goes through the JSON, SVG and terminal forms side by side, so one table row
 * shows how the three differ on the same bytes.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

#include "sim/outputs/json_line.h"
#include "sim/outputs/svg_chart.h"
#include "sim/outputs/terminal_text.h"
#include "sim/runtime/host_error.h"

namespace {

TEST(JsonNumber, ReadsBackExactly) {
  // 5e-324 is the smallest subnormal double and 1e308 lies near the largest, so a fixed count of
  // decimals would fail the exact comparison.
  for (const double value : {0.1, 1.0 / 3.0, -0.3805063771123649, 6.37101e6, 5e-324, 1e308}) {
    const std::string text = sim::cli::jsonNumber(value);
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
  }
  // JSON has no literal for NaN, so null takes its place and the line still parses.
  EXPECT_EQ(sim::cli::jsonNumber(std::numeric_limits<double>::quiet_NaN()), "null");
}

TEST(JsonString, EscapesQuotesBackslashesAndControls) {
  EXPECT_EQ(sim::cli::jsonString("a\"b\\c\n\x01"), R"("a\"b\\c\n\u0001")");
}

// A name is bytes from the user; each output gets it in a form it can hold. JSON and SVG keep
// valid UTF-8 and replace what is not; the terminal sees no control character.
TEST(UserText, EachOutputGetsAFormItCanHold) {
  struct Case {
    const char* name;
    std::string text, json, svg, terminal;
  };
  // U+FFFD as UTF-8 bytes. Each rejected byte gets its own: the cut-off E2 82 becomes two, the
  // surrogate ED A0 80 three.
  const std::string fffd = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"plain and accented", "Nerova \xC3\xA9t\xC3\xA9", "\"Nerova \xC3\xA9t\xC3\xA9\"",
       "Nerova \xC3\xA9t\xC3\xA9", "Nerova \xC3\xA9t\xC3\xA9"},
      {"four-byte form", "\xF0\x9F\x9A\x80", "\"\xF0\x9F\x9A\x80\"", "\xF0\x9F\x9A\x80",
       "\xF0\x9F\x9A\x80"},
      {"stray bytes", "a\xFF\x80z", "\"a" + fffd + fffd + "z\"", "a" + fffd + fffd + "z",
       "a\\xff\\x80z"},
      {"truncated sequence", "a\xE2\x82", "\"a" + fffd + fffd + "\"", "a" + fffd + fffd,
       "a\\xe2\\x82"},
      {"overlong slash", "\xC0\xAF", "\"" + fffd + fffd + "\"", fffd + fffd, "\\xc0\\xaf"},
      {"surrogate", "\xED\xA0\x80", "\"" + fffd + fffd + fffd + "\"", fffd + fffd + fffd,
       "\\xed\\xa0\\x80"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "\"" + fffd + fffd + fffd + fffd + "\"",
       fffd + fffd + fffd + fffd, "\\xf4\\x90\\x80\\x80"},
      {"terminal escape", "\x1B[2J\x07", "\"\\u001b[2J\\u0007\"", "?[2J?", "\\x1b[2J\\x07"},
      {"C1 control and DEL", "a\xC2\x9B\x7F", "\"a\xC2\x9B\x7F\"", "a\xC2\x9B\x7F",
       "a\\xc2\\x9b\\x7f"},
      {"line break", "a\nb", "\"a\\nb\"", "a\nb", "a\\x0ab"},
      {"markup", "<a&'\">", "\"<a&'\\\">\"", "&lt;a&amp;&apos;&quot;&gt;", "<a&'\">"},
      {"not a character in XML", "\xEF\xBF\xBE", "\"\xEF\xBF\xBE\"", fffd, "\xEF\xBF\xBE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sim::cli::jsonString(c.text), c.json);
    // XML 1.0 cannot carry ESC or BEL even as a reference, so the SVG form shows ? where JSON and
    // the terminal keep the code.
    EXPECT_EQ(sim::cli::svg::escape(c.text), c.svg);
    EXPECT_EQ(sim::cli::terminalText(c.text), c.terminal);
  }
}

}  // namespace
