// Which simulation and which vessel a call into a module is made for. The runtime sets this
// around every call into a module, so that the host functions a module calls back know where
// to act and where to log.
#pragma once

namespace sim {

class Simulation;
class Vessel;

struct HostContext {
  Simulation* simulation = nullptr;
  Vessel* vessel = nullptr;
};

HostContext& currentContext();

// Sets the context for its lifetime and restores the previous one afterwards.
class ContextScope {
 public:
  ContextScope(Simulation* simulation, Vessel* vessel)
      : context_(currentContext()), saved_(context_) {
    context_ = HostContext{simulation, vessel};
  }
  ~ContextScope() { context_ = saved_; }
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;

 private:
  HostContext& context_;  // this thread's
  HostContext saved_;
};

}  // namespace sim
