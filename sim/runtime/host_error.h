// The runtime's one error type: bad input or a module that cannot be used. The message says
// what went wrong in the user's terms; file and line name where, when known.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace sim {

class HostError : public std::runtime_error {
 public:
  explicit HostError(const std::string& message, std::string file = {}, int line = 0)
      : std::runtime_error(message), file_(std::move(file)), line_(line) {}

  const std::string& file() const { return file_; }
  int line() const { return line_; }
  // "file:line: message", leaving out what is unknown.
  std::string where() const;

 private:
  std::string file_;
  int line_;
};

// A token from the user as a message quotes it: in single quotes, and when it is longer than
// quotedBytes, cut there (at the start of a character) with "..." before the closing quote,
// so that a word of megabytes shows as one short line. Control bytes are left to the
// escaping that every message gets on its way to the terminal.
inline constexpr std::size_t quotedBytes = 40;
std::string quotedToken(std::string_view token);
// The token itself, cut as quotedToken cuts it, without the quotes.
std::string shortToken(std::string_view token);

}  // namespace sim
