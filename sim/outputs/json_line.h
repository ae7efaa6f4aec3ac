// One JSON object on one line, built field by field. Numbers are written so that they read
// back exactly; a number that is not finite is written as null. Strings are valid UTF-8: a
// byte outside the encoding becomes U+FFFD, a control character an escape.
#pragma once

#include <string>
#include <string_view>

namespace sim::cli {

class JsonLine {
 public:
  JsonLine& field(std::string_view key, double value);
  JsonLine& field(std::string_view key, long long value);
  JsonLine& field(std::string_view key, int value) {
    return field(key, static_cast<long long>(value));
  }
  JsonLine& field(std::string_view key, bool value);
  JsonLine& field(std::string_view key, std::string_view text);
  JsonLine& field(std::string_view key, const char* text) {
    return field(key, std::string_view(text));
  }
  JsonLine& null(std::string_view key);
  // A value already written as JSON text.
  JsonLine& raw(std::string_view key, std::string_view json);

  // The object, closed, with a newline.
  std::string line() const { return body_ + "}\n"; }

 private:
  void key(std::string_view key);
  std::string body_ = "{";
};

std::string jsonNumber(double value);
std::string jsonString(std::string_view text);

}  // namespace sim::cli
