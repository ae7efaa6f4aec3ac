// The call log as JSON Lines: one object per module-to-host call, with t, vessel, op and args
// in argument order (and result, when the operation has one).
#pragma once

#include <string>
#include <string_view>

#include "sim/runtime/call_log.h"

namespace sim::cli {

// A call argument as JSON: a VECTOR3 is an array of three numbers, a text a string, a handle
// "kind:serial" (null when null), a drag field the value it pointed to, a record an object of
// its fields, a function "function".
std::string callArgJson(const CallArg& arg);

std::string callJsonLine(const Call& call, std::string_view vesselName);

}  // namespace sim::cli
