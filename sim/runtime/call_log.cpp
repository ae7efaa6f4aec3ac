/*
 * Answers queries by scanning the log from its oldest entry and returning copies, so that a result
 * stays valid after clear().
 */
#include "sim/runtime/call_log.h"

namespace sim {

std::vector<Call> CallLog::named(std::string_view op) const {
  std::vector<Call> out;
  for (const Call& call : calls_)
    if (call.op == op) out.push_back(call);
  return out;
}

std::vector<std::string> CallLog::ops() const {
  std::vector<std::string> out;
  out.reserve(calls_.size());
  for (const Call& call : calls_) out.push_back(call.op);
  return out;
}

}  // namespace sim
