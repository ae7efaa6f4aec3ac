// Keys fed to the vessels' keyboard callbacks at given times: a tap (--key T:KEY) or a key
// held for a while (--hold T:KEY:SECONDS).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sim::cli {

struct KeyPress {
  double start_s = 0;
  double duration_s = 0;  // 0 for a tap: down and up within one frame
  std::uint32_t code = 0;
  std::string name;  // as given: "J", or the scan code
};

// Scan code of a key name (J, O, S, A, in any letter case) or of a number (decimal or 0x hex).
// Throws HostError for anything else.
std::uint32_t keyCode(std::string_view name);

// Parses "T:KEY" (tap) or, with `hold`, "T:KEY:SECONDS". Throws HostError on bad text.
KeyPress parseKeyPress(std::string_view text, bool hold);

// What one frame from t0 to t1 brings for one key.
struct KeyFrame {
  bool pressed = false;   // a press event falls in this frame
  bool held = false;      // the key is down during this frame
  bool released = false;  // a release event falls in this frame
};

KeyFrame keyFrame(const KeyPress& key, double t0_s, double t1_s);

}  // namespace sim::cli
