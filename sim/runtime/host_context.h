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

// Read around every call into a module and by every host operation. On ELF platforms it is
// the thread's variable itself, in the initial-exec model: a plain thread-pointer access, no
// call. The runtime is loaded with the program, so its static TLS block is there.
#if defined(__ELF__)
extern thread_local constinit HostContext threadHostContext
    __attribute__((tls_model("initial-exec")));
inline HostContext& currentContext() {
  return threadHostContext;
}
#else
HostContext& currentContext();
#endif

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
