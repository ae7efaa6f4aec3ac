/*
 * Turns the text of a key option into a KeyPress, then tells frame by frame what that press does.
 * parseKeyPress cuts the text at its colons and gives the pieces to parseSeconds and keyCode,
 * either of which throws HostError on bad text, so a returned KeyPress is complete. keyFrame keeps
 * no state: its answer depends on the press and the two frame times alone.
 */
#include "sim/cli/key_schedule.h"

#include <cctype>
#include <charconv>
#include <cstdlib>

#include "sim/runtime/host_error.h"
#include "sim/runtime/world_step.h"

namespace sim::cli {
namespace {

struct NamedKey {
  char name;
  std::uint32_t code;
};

// PC keyboard scan codes.
constexpr NamedKey namedKeys[] = {{'J', 0x24}, {'O', 0x18}, {'S', 0x1F}, {'A', 0x1E}};
constexpr std::uint32_t maxScanCode = 0xFF;

double parseSeconds(std::string_view text, std::string_view what) {
  const std::string copy(text);
  char* end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  // The end pointer must reach the last character, so "3s" is refused, and the negated comparison
  // also refuses NaN, for which value < 0 would be false.
  if (copy.empty() || end != copy.c_str() + copy.size() || !(value >= 0))
    throw HostError("bad " + std::string(what) + " " + quotedToken(copy) + ": want seconds >= 0");
  return value;
}

}  // namespace

std::uint32_t keyCode(std::string_view name) {
  if (name.size() == 1)
    for (const NamedKey& key : namedKeys)
      if (std::toupper(static_cast<unsigned char>(name[0])) == key.name) return key.code;
  const bool hex = name.size() > 2 && name[0] == '0' && (name[1] == 'x' || name[1] == 'X');
  // from_chars takes no 0x prefix, so it is cut off first: "0x24" is read as 24 in base 16, which
  // is 36. A bare "0x" counts as decimal and is refused at the x.
  const std::string_view digits = hex ? name.substr(2) : name;
  std::uint32_t code = 0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
  if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() ||
      code > maxScanCode)
    throw HostError("unknown key " + quotedToken(name) + ": want J, O, S, A or a scan code");
  return code;
}

KeyPress parseKeyPress(std::string_view text, bool hold) {
  const std::string_view form = hold ? "T:KEY:SECONDS" : "T:KEY";
  const auto first = text.find(':');
  if (first == std::string_view::npos)
    throw HostError("bad key " + quotedToken(text) + ": want " + std::string(form));
  KeyPress key;
  key.start_s = parseSeconds(text.substr(0, first), "key time");
  std::string_view rest = text.substr(first + 1);
  if (hold) {
    const auto second = rest.find(':');
    if (second == std::string_view::npos)
      throw HostError("bad key " + quotedToken(text) + ": want " + std::string(form));
    key.duration_s = parseSeconds(rest.substr(second + 1), "hold time");
    rest = rest.substr(0, second);
  }
  key.code = keyCode(rest);
  key.name = std::string(rest);
  return key;
}

KeyFrame keyFrame(const KeyPress& key, double t0_s, double t1_s) {
  // A frame owns the instants from just before its start to just before its end, so that a
  // key due at t goes to the frame that starts at t even when the summed clock is a rounding
  // short of t.
  const double from_s = t0_s - clockSlack_s;
  const double to_s = t1_s - clockSlack_s;
  const double end_s = key.start_s + key.duration_s;
  KeyFrame frame;
  frame.pressed = key.start_s >= from_s && key.start_s < to_s;
  frame.held = key.start_s < to_s && end_s >= from_s;
  // For a tap the end equals the start, so pressed, held and released all come true in the same
  // frame.
  frame.released = end_s >= from_s && end_s < to_s;
  return frame;
}

}  // namespace sim::cli
