// The library entry hook: binds the module to the host when the library is attached to the
// process, and calls the module's exit function when it is detached. This is the only
// platform-specific code of a module.
#include "host/module_api.h"
#include "host/oapi.h"
#include "module/module_frame.h"

namespace {

// The resolved exit function; null until process attach, never changed afterwards.
ExitModuleFunc exitHook = nullptr;

}  // namespace

#ifdef _WIN32

#include <windows.h>

namespace {

ExitModuleFunc lookUpExit(HINSTANCE self, const char* name) {
  return reinterpret_cast<ExitModuleFunc>(reinterpret_cast<void*>(GetProcAddress(self, name)));
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE hDLL, DWORD reason, LPVOID /*reserved*/) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      module::initProcessTables();
      InitLib(hDLL);
      exitHook = lookUpExit(hDLL, "ExitModule");
      if (exitHook == nullptr) exitHook = lookUpExit(hDLL, "opcDLLExit");
      break;
    case DLL_PROCESS_DETACH:
      if (exitHook != nullptr) exitHook(hDLL);
      break;
    default:
      break;
  }
  return TRUE;
}

#else

#include <dlfcn.h>

#include <cstring>

namespace {

HINSTANCE attachedInstance = nullptr;  // the loader's handle of this very library

// The loader's handle of the library that holds this code, without keeping a reference.
HINSTANCE ownLoaderHandle() {
  Dl_info info{};
  if (dladdr(&exitHook, &info) == 0 || info.dli_fname == nullptr) return nullptr;
  void* handle = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);
  return handle;
}

ExitModuleFunc lookUpExit(HINSTANCE self, const char* name) {
  void* symbol = self != nullptr ? dlsym(self, name) : nullptr;
  ExitModuleFunc function = nullptr;
  static_assert(sizeof function == sizeof symbol);
  std::memcpy(&function, &symbol, sizeof function);
  return function;
}

__attribute__((constructor)) void onProcessAttach() {
  module::initProcessTables();
  attachedInstance = ownLoaderHandle();
  InitLib(attachedInstance);
  exitHook = lookUpExit(attachedInstance, "ExitModule");
  if (exitHook == nullptr) exitHook = lookUpExit(attachedInstance, "opcDLLExit");
}

__attribute__((destructor)) void onProcessDetach() {
  if (exitHook != nullptr) exitHook(attachedInstance);
}

}  // namespace

#endif
