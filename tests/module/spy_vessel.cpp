// A test-only module on the real library entry hook. Its five exports are its own: the exit
// function reports each call to the host's library record, so that tests can see the hook
// call it.
#include <new>

#include "host/module_api.h"
#include "module/module_frame.h"
#include "sim/runtime/library_record.h"

namespace {

class SpyVessel final : public VESSEL2 {
 public:
  using VESSEL2::VESSEL2;
};

}  // namespace

namespace module {
void initProcessTables() {}
VESSEL* createVessel(OBJHANDLE, int) noexcept {
  return nullptr;
}
void destroyVessel(VESSEL*) noexcept {}
}  // namespace module

MODULE_EXPORT VESSEL* ovcInit(OBJHANDLE hvessel, int flightmodel) {
  return new (std::nothrow) SpyVessel(hvessel, flightmodel);
}
MODULE_EXPORT void ovcExit(VESSEL* vessel) {
  delete static_cast<SpyVessel*>(vessel);
}
MODULE_EXPORT void InitModule(HINSTANCE) {}
MODULE_EXPORT int GetModuleVersion() {
  return 1;
}
MODULE_EXPORT void ExitModule(HINSTANCE hModule) {
  sim::libraryRecord().exitModuleCalls.push_back(hModule);
}
