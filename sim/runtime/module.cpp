#include "sim/runtime/module.h"

#include <dlfcn.h>

#include <cstring>

#include "sim/runtime/host_error.h"

namespace sim {
namespace {

template <class Function>
Function resolve(void* handle, const char* symbol, const std::filesystem::path& file) {
  void* address = dlsym(handle, symbol);
  if (address == nullptr)
    throw HostError(std::string("module does not export ") + symbol, file.string());
  Function function = nullptr;
  static_assert(sizeof function == sizeof address);
  std::memcpy(&function, &address, sizeof function);
  return function;
}

}  // namespace

std::string Module::fileName(const std::string& name) {
  return "lib" + name + ".so";
}

std::unique_ptr<Module> Module::open(const std::filesystem::path& file, std::string name) {
  std::unique_ptr<Module> module(new Module());
  module->name_ = std::move(name);
  module->file_ = file;
  module->handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module->handle_ == nullptr) {
    const char* reason = dlerror();
    throw HostError(std::string("cannot load module: ") + (reason ? reason : "unknown reason"),
                    file.string());
  }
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
  if (handle_ != nullptr) dlclose(handle_);
}

}  // namespace sim
