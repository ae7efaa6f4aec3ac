// A shell deliverable's side of the module frame. The same source serves the door and the heat
// shield; the build chooses the row (see shell_vessel.cpp).
#include <new>

#include "module/module_frame.h"
#include "shell/shell_vessel.h"

namespace module {

// radPerDegree is a compile-time constant of the frame, so it is ready before this runs.
void initProcessTables() {
  shell::initTouchdownPoints();
}

VESSEL* createVessel(OBJHANDLE hVessel, int flightModel) noexcept {
  return new (std::nothrow) shell::ShellVessel(hVessel, flightModel);
}

void destroyVessel(VESSEL* vessel) noexcept {
  delete static_cast<shell::ShellVessel*>(vessel);
}

}  // namespace module
