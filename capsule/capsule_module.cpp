// The capsule deliverable's side of the module frame.
#include <new>

#include "capsule/capsule_vessel.h"
#include "capsule/design_points.h"
#include "module/module_frame.h"

namespace module {

void initProcessTables() {
  capsule::initDesignPoints();
}

VESSEL* createVessel(OBJHANDLE hVessel, int flightModel) noexcept {
  return new (std::nothrow) capsule::CapsuleVessel(hVessel, flightModel);
}

void destroyVessel(VESSEL* vessel) noexcept {
  delete static_cast<capsule::CapsuleVessel*>(vessel);
}

}  // namespace module
