// The five exports of a vessel module.
#include "host/module_api.h"
#include "module/module_frame.h"

// The host's integer encoding of a date text such as "Apr 25 2006"; defined by the host.
MODULE_IMPORT int Date2Int(char* date);

namespace {

HINSTANCE moduleInstance = nullptr;  // written by InitModule, read by nothing else
int versionCache = 0;                // 0 until a non-zero version was obtained

// The interface version is the host's encoding of this fixed date, not the build date.
char versionDate[] = "Apr 25 2006";

}  // namespace

MODULE_EXPORT VESSEL* ovcInit(OBJHANDLE hvessel, int flightmodel) {
  return module::createVessel(hvessel, flightmodel);
}

MODULE_EXPORT void ovcExit(VESSEL* vessel) {
  if (vessel != nullptr) module::destroyVessel(vessel);
}

MODULE_EXPORT void InitModule(HINSTANCE hModule) {
  moduleInstance = hModule;
}

MODULE_EXPORT void ExitModule(HINSTANCE /*hModule*/) {}

MODULE_EXPORT int GetModuleVersion() {
  if (versionCache != 0) return versionCache;
  versionCache = Date2Int(versionDate);
  return versionCache;
}
