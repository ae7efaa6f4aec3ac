// One loaded vessel module: the plug-in file opened as the simulator opens it, its five
// exports resolved by name, InitModule and GetModuleVersion called once. Unloading closes the
// file, which runs the module's own exit hook.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "host/module_api.h"

namespace sim {

class Module {
 public:
  // Throws HostError when the file cannot be opened or lacks an export.
  static std::unique_ptr<Module> open(const std::filesystem::path& file, std::string name);
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  const std::string& name() const { return name_; }
  const std::filesystem::path& file() const { return file_; }
  HINSTANCE instance() const { return handle_; }
  int version() const { return version_; }  // as reported at load

  VESSEL* ovcInit(OBJHANDLE hvessel, int flightModel) const {
    return ovcInit_(hvessel, flightModel);
  }
  void ovcExit(VESSEL* vessel) const { ovcExit_(vessel); }
  int getModuleVersion() const { return getModuleVersion_(); }

  // The platform's file name of module `name`: libname.so, or name.dll.
  static std::string fileName(const std::string& name);

 private:
  Module() = default;

  std::string name_;
  std::filesystem::path file_;
  HINSTANCE handle_ = nullptr;
  int version_ = 0;
  OvcInitFunc ovcInit_ = nullptr;
  OvcExitFunc ovcExit_ = nullptr;
  InitModuleFunc initModule_ = nullptr;
  ExitModuleFunc exitModule_ = nullptr;
  GetModuleVersionFunc getModuleVersion_ = nullptr;
};

}  // namespace sim
