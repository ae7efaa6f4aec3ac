/*
 * Loads a plug-in library and binds its five exports to typed function pointers. Two sets of open,
 * find and close helpers with the same signatures hide the platform, and Module::open runs the
 * same steps on both. The Module owns the handle as soon as the library is loaded, so an exception
 * later in open closes it through the destructor.
 */
#include "sim/runtime/module.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstring>

#include "sim/runtime/host_error.h"

namespace sim {
namespace {

#ifdef _WIN32
HINSTANCE openLibrary(const std::filesystem::path& file, std::string& reason) {
  HINSTANCE handle = LoadLibraryW(std::filesystem::path(file).make_preferred().c_str());
  if (handle == nullptr) reason = "error " + std::to_string(GetLastError());
  return handle;
}
void* findSymbol(HINSTANCE handle, const char* symbol) {
  FARPROC function = GetProcAddress(handle, symbol);
  void* address = nullptr;
  static_assert(sizeof function == sizeof address);
  // The bytes are copied because a function pointer and a void* are different kinds of pointer;
  // the assertion above guarantees that they have one size.
  std::memcpy(&address, &function, sizeof address);
  return address;
}
void closeLibrary(HINSTANCE handle) {
  FreeLibrary(handle);
}
#else
HINSTANCE openLibrary(const std::filesystem::path& file, std::string& reason) {
  // RTLD_NOW makes an unresolved function fail here instead of at its first call; RTLD_LOCAL keeps
  // one module's symbols from satisfying those of a library loaded later.
  HINSTANCE handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* text = dlerror();
    reason = text ? text : "unknown reason";
  }
  return handle;
}
void* findSymbol(HINSTANCE handle, const char* symbol) {
  return dlsym(handle, symbol);
}
void closeLibrary(HINSTANCE handle) {
  dlclose(handle);
}
#endif

// Function has to match the export's real signature, since a lookup by name carries no type to
// check against.
template <class Function>
Function resolve(HINSTANCE handle, const char* symbol, const std::filesystem::path& file) {
  void* address = findSymbol(handle, symbol);
  if (address == nullptr)
    throw HostError(std::string("module does not export ") + symbol, file.string());
  Function function = nullptr;
  static_assert(sizeof function == sizeof address);
  std::memcpy(&function, &address, sizeof function);
  return function;
}

}  // namespace

std::string Module::fileName(const std::string& name) {
#ifdef _WIN32
  return name + ".dll";
#else
  return "lib" + name + ".so";
#endif
}

std::unique_ptr<Module> Module::open(const std::filesystem::path& file, std::string name) {
  std::unique_ptr<Module> module(new Module());
  module->name_ = std::move(name);
  module->file_ = file;
  std::string reason;
  module->handle_ = openLibrary(file, reason);
  if (module->handle_ == nullptr) throw HostError("cannot load module: " + reason, file.string());
  // All five exports are resolved before the first is called, so a module that lacks one is
  // refused without having run InitModule.
  module->ovcInit_ = resolve<OvcInitFunc>(module->handle_, "ovcInit", file);
  module->ovcExit_ = resolve<OvcExitFunc>(module->handle_, "ovcExit", file);
  module->initModule_ = resolve<InitModuleFunc>(module->handle_, "InitModule", file);
  module->exitModule_ = resolve<ExitModuleFunc>(module->handle_, "ExitModule", file);
  module->getModuleVersion_ =
      resolve<GetModuleVersionFunc>(module->handle_, "GetModuleVersion", file);
  module->initModule_(module->handle_);
  module->version_ = module->getModuleVersion_();
  return module;
}

Module::~Module() {
  if (handle_ != nullptr) closeLibrary(handle_);
}

}  // namespace sim
