/*
 * Checks the command line's text and key helpers by calling them directly, without flying
 * anything. The text tests compare complete output strings, because one wrongly escaped byte
 * matters. The key tests cover two stages: parseKeyPress turns an option's text into a KeyPress,
 * and keyFrame tells what that press does in a frame given by its start and end time. The tests
 * share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

#include "sim/outputs/json_line.h"
#include "sim/outputs/svg_chart.h"
#include "sim/outputs/terminal_text.h"
#include "sim/runtime/host_error.h"
#include "sim/sweep/key_schedule.h"

namespace {

TEST(JsonNumber, ReadsBackExactly) {
  // The list takes in fractions with no exact binary form, the smallest subnormal and a value near
  // the top of the range. The comparison is exact, so a single lost digit fails.
  for (const double value : {0.1, 1.0 / 3.0, -0.3805063771123649, 6.37101e6, 5e-324, 1e308}) {
    const std::string text = sim::cli::jsonNumber(value);
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
  }
  // JSON has no literal for NaN.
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
  // U+FFFD in UTF-8. The rows expect one for each bad byte, not one per broken sequence: the
  // three-byte surrogate gives three.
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
    EXPECT_EQ(sim::cli::svg::escape(c.text), c.svg);
    EXPECT_EQ(sim::cli::terminalText(c.text), c.terminal);
  }
}

TEST(KeyPress, ParsesNamesCodesAndHolds) {
  struct Case {
    const char* text;
    bool hold;
    double start_s, duration_s;
    std::uint32_t code;
  };
  // The key may be a name in either case, or a code in hexadecimal or decimal: 0x1e and 30 both
  // give 0x1E.
  const Case cases[] = {{"12.5:J", false, 12.5, 0, 0x24},
                        {"0:o", false, 0, 0, 0x18},
                        {"3:S:2", true, 3, 2, 0x1F},
                        {"1:0x1e", false, 1, 0, 0x1E},
                        {"1:30:0.5", true, 1, 0.5, 30}};
  for (const Case& c : cases) {
    const sim::cli::KeyPress key = sim::cli::parseKeyPress(c.text, c.hold);
    EXPECT_EQ(key.start_s, c.start_s) << c.text;
    EXPECT_EQ(key.duration_s, c.duration_s) << c.text;
    EXPECT_EQ(key.code, c.code) << c.text;
  }
}

TEST(KeyPress, RefusesBadText) {
  // In order: no time, a time that is no number, a negative time, an unknown name, a prefix
  // without digits, a code of 999, and a duration on a tap.
  for (const char* text : {"J", "x:J", "-1:J", "1:Q", "1:0x", "1:999", "1:J:2"})
    EXPECT_THROW(sim::cli::parseKeyPress(text, false), sim::HostError) << text;
  // A hold must have its duration, and a numeric one.
  EXPECT_THROW(sim::cli::parseKeyPress("1:J", true), sim::HostError);
  EXPECT_THROW(sim::cli::parseKeyPress("1:J:x", true), sim::HostError);
}

TEST(KeyFrame, TapFallsInOneFrameAndHoldSpansItsFrames) {
  const sim::cli::KeyPress tap{1.0, 0, 0x24, "J"};
  EXPECT_FALSE(sim::cli::keyFrame(tap, 0.99, 1.0).held);
  const auto at = sim::cli::keyFrame(tap, 1.0, 1.01);
  // With no duration, press and release fall in the same frame, which must still count as held.
  EXPECT_TRUE(at.pressed && at.held && at.released);
  const sim::cli::KeyPress hold{1.0, 0.5, 0x24, "J"};
  const auto middle = sim::cli::keyFrame(hold, 1.2, 1.21);
  EXPECT_TRUE(middle.held);
  EXPECT_FALSE(middle.pressed || middle.released);
  EXPECT_TRUE(sim::cli::keyFrame(hold, 1.5, 1.51).released);
}

// The clock is a sum of steps: after a hundred steps of 0.01 s it may stand a rounding past or
// short of 1 s. Either way the tap at 1 s belongs to the frame that starts there.
TEST(KeyFrame, TapGoesToTheFrameStartingAtItsTimeWhateverTheRounding) {
  const sim::cli::KeyPress tap{1.0, 0, 0x24, "J"};
  // The offset is far above double rounding near 1 and far below a step. At 1 + 1e-13 a plain
  // start <= time < end test would give the tap to the frame before.
  for (const double start_s : {1.0 - 1e-13, 1.0, 1.0 + 1e-13}) {
    EXPECT_TRUE(sim::cli::keyFrame(tap, start_s, start_s + 0.01).pressed) << start_s;
    EXPECT_FALSE(sim::cli::keyFrame(tap, start_s - 0.01, start_s).held) << start_s;
  }
}

}  // namespace
