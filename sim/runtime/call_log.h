// The record of every call that a module makes to the host, in order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/records.h"
#include "host/vector3.h"

namespace sim {

struct NullArg {
  bool operator==(const NullArg&) const = default;
};

// A host handle, named by its kind ("attachment") and its serial number within that kind.
struct HandleArg {
  std::string_view kind;
  int serial = -1;  // -1 for a null handle
  bool operator==(const HandleArg&) const = default;
};

// The address of a module's double (a drag factor), with the value it held at the call.
struct FieldArg {
  const double* address = nullptr;
  double value = 0;
};

struct FunctionArg {
  AirfoilCoeffFunc function = nullptr;
};

struct StreamSpecArg {
  const PARTICLESTREAMSPEC* address = nullptr;
  PARTICLESTREAMSPEC value{};
};

struct TransformArg {
  const MESHGROUP_TRANSFORM* address = nullptr;
  MESHGROUP_TRANSFORM value{};
};

using CallArg = std::variant<NullArg, bool, std::int64_t, double, std::string, VECTOR3, HandleArg,
                             FieldArg, FunctionArg, StreamSpecArg, TransformArg>;

struct Call {
  double t = 0;     // simulation time of the call, s
  int vessel = -1;  // id of the vessel whose module made it, -1 outside any vessel
  std::string op;   // the host operation's name
  std::vector<CallArg> args;
  CallArg result;  // NullArg for operations without a result
};

class CallLog {
 public:
  bool enabled = true;

  void add(Call call) {
    if (enabled) calls_.push_back(std::move(call));
  }
  const std::vector<Call>& calls() const { return calls_; }
  void clear() { calls_.clear(); }

  // The calls of one operation, in order.
  std::vector<Call> named(std::string_view op) const;
  // The operation names, in order.
  std::vector<std::string> ops() const;

 private:
  std::vector<Call> calls_;
};

}  // namespace sim
