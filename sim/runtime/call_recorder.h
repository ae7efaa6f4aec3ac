// How the host operations enter themselves in the active simulation's call log.
#pragma once

#include <initializer_list>
#include <string_view>

#include "sim/runtime/call_log.h"
#include "sim/runtime/host_context.h"
#include "sim/runtime/host_objects.h"
#include "sim/runtime/simulation.h"

namespace sim {

// The log to write to, or null when no simulation is active or logging is off.
inline CallLog* activeLog() {
  Simulation* simulation = currentContext().simulation;
  return simulation != nullptr && simulation->calls().enabled ? &simulation->calls() : nullptr;
}

// True while calls are logged. The operations that modules call at every step test it before
// they build the arguments of their entry.
inline bool logging() {
  return activeLog() != nullptr;
}

// Runs `enter`, which records a call, out of line. The operations that modules call at every
// step test logging() and then call this, so that their own code stays short while nothing is
// logged; their `enter` captures the arguments by value, so that they need no place in memory
// on the short path.
template <class Enter>
[[gnu::noinline, gnu::cold]] void recordOutOfLine(Enter&& enter) {
  enter();
}

inline void record(int vesselId, std::string_view op, std::initializer_list<CallArg> args,
                   CallArg result = NullArg{}) {
  if (CallLog* log = activeLog())
    log->add(Call{currentContext().simulation->time_s, vesselId, std::string(op),
                  std::vector<CallArg>(args), std::move(result)});
}

inline HandleArg handleArg(std::string_view kind, const void* object, int serial) {
  return object == nullptr ? HandleArg{kind, -1} : HandleArg{kind, serial};
}
inline CallArg arg(const Attachment* a) {
  return handleArg("attachment", a, a ? a->serial : -1);
}
inline CallArg arg(const Propellant* p) {
  return handleArg("propellant", p, p ? p->serial : -1);
}
inline CallArg arg(const Thruster* t) {
  return handleArg("thruster", t, t ? t->serial : -1);
}
inline CallArg arg(const ParticleStream* s) {
  return handleArg("stream", s, s ? s->serial : -1);
}
inline CallArg arg(const Airfoil* a) {
  return handleArg("airfoil", a, a ? a->serial : -1);
}
inline CallArg arg(const Mesh* m) {
  return handleArg("mesh", m, m ? m->serial : -1);
}
inline CallArg arg(const Visual* v) {
  return handleArg("visual", v, v ? v->serial : -1);
}
inline CallArg arg(const char* text) {
  return text == nullptr ? CallArg{NullArg{}} : CallArg{std::string(text)};
}
inline CallArg arg(double value) {
  return value;
}
inline CallArg arg(int value) {
  return static_cast<std::int64_t>(value);
}
inline CallArg arg(unsigned value) {
  return static_cast<std::int64_t>(value);
}
inline CallArg arg(bool value) {
  return value;
}
inline CallArg arg(const VECTOR3& v) {
  return v;
}

}  // namespace sim
