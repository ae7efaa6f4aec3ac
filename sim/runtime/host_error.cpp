#include "sim/runtime/host_error.h"

namespace sim {

std::string HostError::where() const {
  std::string out;
  if (!file_.empty()) {
    out = file_;
    if (line_ > 0) out += ":" + std::to_string(line_);
    out += ": ";
  }
  return out + what();
}

}  // namespace sim
