#include "sim/runtime/host_error.h"

#include <sstream>

namespace sim {

std::string HostError::where() const {
  std::ostringstream out;
  if (!file_.empty()) {
    out << file_;
    if (line_ > 0) out << ':' << line_;
    out << ": ";
  }
  out << what();
  return out.str();
}

}  // namespace sim
