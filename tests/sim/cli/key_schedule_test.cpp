/*
 * Checks how a key press written as text, time:key or time:key:duration, becomes a KeyPress, and
 * which simulation frame then sees it pressed, held or released. The frame tests build their
 * KeyPress directly, so they do not depend on the parser.
 */
#include "sim/cli/key_schedule.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "sim/runtime/host_error.h"

namespace {

TEST(KeyPress, ParsesNamesCodesAndHolds) {
  struct Case {
    const char* text;
    bool hold;
    double start_s, duration_s;
    std::uint32_t code;
  };
  // A key may be a letter, in lower case too, or a number: 0x1e and 30 are one code, in
  // hexadecimal and in decimal.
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
  for (const char* text : {"J", "x:J", "-1:J", "1:Q", "1:0x", "1:999", "1:J:2"})
    EXPECT_THROW(sim::cli::parseKeyPress(text, false), sim::HostError) << text;
  // A hold needs a numeric third field, while a tap must not have one: "1:J:2" is refused above.
  EXPECT_THROW(sim::cli::parseKeyPress("1:J", true), sim::HostError);
  EXPECT_THROW(sim::cli::parseKeyPress("1:J:x", true), sim::HostError);
}

TEST(KeyFrame, TapFallsInOneFrameAndHoldSpansItsFrames) {
  const sim::cli::KeyPress tap{1.0, 0, 0x24, "J"};
  // A frame excludes its end: the tap at 1.0 misses 0.99 to 1.0.
  EXPECT_FALSE(sim::cli::keyFrame(tap, 0.99, 1.0).held);
  const auto at = sim::cli::keyFrame(tap, 1.0, 1.01);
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
  for (const double start_s : {1.0 - 1e-13, 1.0, 1.0 + 1e-13}) {
    EXPECT_TRUE(sim::cli::keyFrame(tap, start_s, start_s + 0.01).pressed) << start_s;
    // This earlier frame may end 1e-13 past the tap; if it took it too, one tap would count twice.
    EXPECT_FALSE(sim::cli::keyFrame(tap, start_s - 0.01, start_s).held) << start_s;
  }
}

}  // namespace
