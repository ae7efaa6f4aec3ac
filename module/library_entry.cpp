// The library entry hook: binds the module to the host when the library is attached to the
// process, and calls the module's exit function when it is detached. This is the only
// platform-specific code of a module.
#include "host/platform.h"
#include "module/module_frame.h"

// Called at process attach with the module instance handle; defined by the host.
MODULE_IMPORT void InitLib(HINSTANCE hModule);

namespace {

// The module's own exit function, "ExitModule" or "opcDLLExit".
using ExitFunc = void (*)(HINSTANCE hModule);

// The resolved exit function; null until process attach, never changed afterwards.
ExitFunc exitHook = nullptr;

}  // namespace

#ifdef _WIN32

#include <windows.h>

namespace {

ExitFunc lookUpExit(HINSTANCE self, const char* name) {
  return reinterpret_cast<ExitFunc>(reinterpret_cast<void*>(GetProcAddress(self, name)));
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

ExitFunc lookUpExit(HINSTANCE self, const char* name) {
  void* symbol = self != nullptr ? dlsym(self, name) : nullptr;
  ExitFunc function = nullptr;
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
