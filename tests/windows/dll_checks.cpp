// Checks of the modules' Windows library entry function, driven as the simulator's loader
// drives it: LoadLibrary, the exports by GetProcAddress, FreeLibrary. A plain Windows program
// (run under Wine on Linux): it prints each failed check and a closing count, and exits
// non-zero when a check failed.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/module_api.h"
#include "sim/runtime/host_error.h"
#include "sim/runtime/library_record.h"
#include "sim/runtime/simulation.h"

namespace {

int passed = 0;
int failed = 0;
std::string subject;  // the DLL under check, named in failure messages

void check(bool ok, const std::string& what, int line) {
  if (ok) {
    ++passed;
    return;
  }
  ++failed;
  std::printf("FAILED %s, line %d: %s\n", subject.c_str(), line, what.c_str());
}
#define CHECK(condition) check((condition), #condition, __LINE__)

constexpr int versionOfApr252006 = 60425;

// The five entry points, sorted as exportTable sorts.
const std::vector<std::string> entryPoints = {"ExitModule", "GetModuleVersion", "InitModule",
                                              "ovcExit", "ovcInit"};

std::filesystem::path programDir() {
  wchar_t buffer[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  return std::filesystem::path(std::wstring(buffer, length)).parent_path();
}

// The names in the DLL's export table, sorted.
std::vector<std::string> exportTable(HMODULE dll) {
  const auto* base = reinterpret_cast<const unsigned char*>(dll);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& directory =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  std::vector<std::string> names;
  if (directory.Size == 0) return names;
  const auto* exports =
      reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + directory.VirtualAddress);
  const auto* nameOffsets = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
  for (DWORD i = 0; i < exports->NumberOfNames; ++i)
    names.emplace_back(reinterpret_cast<const char*>(base + nameOffsets[i]));
  std::sort(names.begin(), names.end());
  return names;
}

template <class Function>
Function exportOf(HMODULE dll, const char* name) {
  const FARPROC address = GetProcAddress(dll, name);
  Function function = nullptr;
  static_assert(sizeof function == sizeof address);
  std::memcpy(&function, &address, sizeof function);
  return function;
}

HMODULE load(const std::filesystem::path& file) {
  return LoadLibraryW(std::filesystem::path(file).make_preferred().c_str());
}

bool stillLoaded(const std::filesystem::path& file) {
  return GetModuleHandleW(std::filesystem::path(file).make_preferred().c_str()) != nullptr;
}

void resetRecord() {
  sim::libraryRecord() = sim::LibraryRecord{};
}

// One deliverable, from attach to detach.
void checkDeliverable(const std::filesystem::path& modulesDir, const std::string& name) {
  subject = name + ".dll";
  const std::filesystem::path file = modulesDir / subject;
  resetRecord();
  const HMODULE dll = load(file);
  CHECK(dll != nullptr);
  if (dll == nullptr) return;

  // Attach bound the module to the host with the instance handle the loader gave it.
  CHECK(sim::libraryRecord().initLibCalls == std::vector<HINSTANCE>{dll});

  // Exactly the five entry points, under their plain names.
  CHECK(exportTable(dll) == entryPoints);
  for (const std::string& entry : entryPoints)
    check(GetProcAddress(dll, entry.c_str()) != nullptr, "GetProcAddress " + entry, __LINE__);

  const auto initModule = exportOf<InitModuleFunc>(dll, "InitModule");
  const auto getModuleVersion = exportOf<GetModuleVersionFunc>(dll, "GetModuleVersion");
  const auto ovcExit = exportOf<OvcExitFunc>(dll, "ovcExit");
  if (initModule != nullptr && getModuleVersion != nullptr && ovcExit != nullptr) {
    initModule(dll);
    CHECK(getModuleVersion() == versionOfApr252006);
    CHECK(getModuleVersion() == versionOfApr252006);
    CHECK(sim::libraryRecord().date2IntCalls == 1);
    ovcExit(nullptr);
  }

  // ovcInit and ovcExit through the host: the vessel's class set-up reaches the host DLL
  // through the VESSEL2 table, and the object comes back to the module that made it.
  try {
    sim::Simulation simulation(modulesDir);
    sim::Module& module = simulation.module(name);
    CHECK(module.instance() == dll);
    CHECK(sim::libraryRecord().initLibCalls.size() == 1);  // a second load attaches nothing
    sim::Vessel& first = simulation.createVessel("first", name, module);
    sim::Vessel& second = simulation.createVessel("second", name, module);
    CHECK(first.iface != nullptr && first.iface->GetHandle() == first.handle());
    CHECK(first.callbacks() != nullptr);
    CHECK(simulation.calls().named("SetSize").size() == 2);
    simulation.destroyVessel(first);
    CHECK(simulation.vessels().size() == 1 && simulation.vessels()[0].get() == &second);
    simulation.destroyVessel(second);
    CHECK(simulation.vessels().empty());
  } catch (const sim::HostError& error) {
    check(false, std::string("host error: ") + error.what(), __LINE__);
  }

  CHECK(FreeLibrary(dll) != 0);
  CHECK(!stillLoaded(file));  // nothing pins a module in the process
}

// A test-only module on the same entry function: which exit function it resolved at attach,
// and that detach calls it exactly once with the instance handle.
struct SpyCase {
  const char* file;
  bool reportsExit;  // whether detach must call its reporting exit function
};

void checkSpy(const std::filesystem::path& dir, const SpyCase& spy) {
  subject = spy.file;
  const std::filesystem::path file = dir / spy.file;
  resetRecord();
  const HMODULE dll = load(file);
  CHECK(dll != nullptr);  // the entry function never refuses the load
  if (dll == nullptr) return;
  CHECK(sim::libraryRecord().initLibCalls == std::vector<HINSTANCE>{dll});
  const auto tablesFirst = exportOf<int (*)()>(dll, "spyTablesFilledBeforeInitLib");
  CHECK(tablesFirst != nullptr && tablesFirst() == 1);

  // A thread that starts and ends brings the entry function its thread reasons, which bind
  // nothing and call no exit function.
  const HANDLE thread = CreateThread(
      nullptr, 0, [](LPVOID) -> DWORD { return 0; }, nullptr, 0, nullptr);
  CHECK(thread != nullptr);
  if (thread != nullptr) {
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
  CHECK(sim::libraryRecord().initLibCalls.size() == 1);
  CHECK(sim::libraryRecord().exitModuleCalls.empty());

  CHECK(FreeLibrary(dll) != 0);
  CHECK(!stillLoaded(file));
  const std::vector<HINSTANCE> expected =
      spy.reportsExit ? std::vector<HINSTANCE>{dll} : std::vector<HINSTANCE>{};
  CHECK(sim::libraryRecord().exitModuleCalls == expected);
  CHECK(sim::libraryRecord().initLibCalls.size() == 1);
}

}  // namespace

int main() {
  const std::filesystem::path here = programDir();
  const std::filesystem::path modulesDir = (here / MODULES_DIR).lexically_normal();

  for (const char* name : {"nerova_capsule", "nerova_shute_door", "nerova_reentry_shield"})
    checkDeliverable(modulesDir, name);

  const SpyCase spies[] = {
      {"frame_spy_exit_module.dll", true},  // both names exported: "ExitModule" is preferred
      {"frame_spy_dll_exit.dll", true},     // only the "opcDLLExit" fallback
      {"frame_spy_no_exit.dll", false},     // neither: nothing is called at detach
  };
  for (const SpyCase& spy : spies) checkSpy(here, spy);

  std::printf("windows: %d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
