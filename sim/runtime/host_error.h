// The runtime's one error type: bad input or a module that cannot be used. The message says
// what went wrong in the user's terms; file and line name where, when known.
#pragma once

#include <stdexcept>
#include <string>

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

}  // namespace sim
