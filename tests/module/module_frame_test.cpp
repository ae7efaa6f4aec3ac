/*
 * Loads built modules into the test process and checks what their entry hook, exit function and
 * version function leave in the host's library record. That record is shared by the whole process,
 * so the fixture empties it around each test and the expected counts start from zero. Modules
 * arrive either through a Simulation, which unloads them when it is destroyed, or through a bare
 * dlopen, where only the library's own hook acts. Checks on unloading therefore read the record
 * after the scope or dlclose, and use the saved handle as a plain value.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sim/runtime/library_record.h"
#include "sim/runtime/module.h"
#include "sim/runtime/simulation.h"
#include "tests/support/addon_paths.h"

namespace {

// The date as decimal digits, the year counted from 2000: 6 * 10000 + 4 * 100 + 25 = 60425.
constexpr int versionOfApr252006 = 60425;

class ModuleFrame : public ::testing::Test {
 protected:
  void SetUp() override { sim::libraryRecord() = sim::LibraryRecord{}; }
  // Cleared here too, so that a version override left by a test cannot reach one outside this
  // fixture.
  void TearDown() override { sim::libraryRecord() = sim::LibraryRecord{}; }
};

TEST_F(ModuleFrame, VersionIsComputedOnceAndServedFromTheCache) {
  sim::Simulation simulation(test::modulesDir());
  sim::Module& capsule = simulation.module("nerova_capsule");
  EXPECT_EQ(capsule.version(), versionOfApr252006);
  EXPECT_EQ(capsule.getModuleVersion(), versionOfApr252006);
  EXPECT_EQ(sim::libraryRecord().date2IntCalls, 1);
}

TEST_F(ModuleFrame, AZeroVersionIsNotCached) {
  // Set before the module is loaded, so that the first computation already gives zero.
  sim::libraryRecord().date2IntOverride = 0;
  sim::Simulation simulation(test::modulesDir());
  sim::Module& capsule = simulation.module("nerova_capsule");
  EXPECT_EQ(capsule.version(), 0);
  EXPECT_EQ(capsule.getModuleVersion(), 0);
  EXPECT_EQ(sim::libraryRecord().date2IntCalls, 2);
  sim::libraryRecord().date2IntOverride.reset();
  // The third computation gives the real version and fills the cache, which serves the next call:
  // hence 3 below, not 4.
  EXPECT_EQ(capsule.getModuleVersion(), versionOfApr252006);
  EXPECT_EQ(capsule.getModuleVersion(), versionOfApr252006);
  EXPECT_EQ(sim::libraryRecord().date2IntCalls, 3);
}

TEST_F(ModuleFrame, LoadBindsTheModuleWithItsOwnHandle) {
  sim::Simulation simulation(test::modulesDir());
  sim::Module& capsule = simulation.module("nerova_capsule");
  ASSERT_EQ(sim::libraryRecord().initLibCalls.size(), 1u);
  EXPECT_EQ(sim::libraryRecord().initLibCalls[0], capsule.instance());
}

TEST_F(ModuleFrame, UnloadCallsTheExitFunctionOnceWithTheSameHandle) {
  HINSTANCE instance = nullptr;
  {
    sim::Simulation simulation;
    instance = simulation.loadModuleFile(SPY_MODULE_PATH, "spy").instance();
    EXPECT_TRUE(sim::libraryRecord().exitModuleCalls.empty());
  }
  ASSERT_EQ(sim::libraryRecord().initLibCalls.size(), 1u);
  EXPECT_EQ(sim::libraryRecord().initLibCalls[0], instance);
  ASSERT_EQ(sim::libraryRecord().exitModuleCalls.size(), 1u);
  EXPECT_EQ(sim::libraryRecord().exitModuleCalls[0], instance);
}

// The entry hook on load and unload of a module with only the frame's hook: the tables come
// before InitLib, and the exit function is "ExitModule", else "opcDLLExit", else none.
struct ExitSpy {
  const char* module;
  bool reportsExit;  // whether unloading must call its reporting exit function
};

class EntryHook : public ModuleFrame, public ::testing::WithParamInterface<ExitSpy> {};

TEST_P(EntryHook, TablesComeBeforeInitLibAndTheExitFunctionIsFoundByName) {
  const std::string file =
      (std::filesystem::path(SPY_DIR) / sim::Module::fileName(GetParam().module)).string();
  // RTLD_LOCAL keeps the exports, whose names repeat across the variants, from resolving symbols
  // of libraries opened later.
  void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  EXPECT_EQ(sim::libraryRecord().initLibCalls, std::vector<HINSTANCE>{library});
  using Probe = int (*)();
  const auto tablesFirst = reinterpret_cast<Probe>(dlsym(library, "spyTablesFilledBeforeInitLib"));
  ASSERT_NE(tablesFirst, nullptr);
  EXPECT_EQ(tablesFirst(), 1);
  EXPECT_TRUE(sim::libraryRecord().exitModuleCalls.empty());

  ASSERT_EQ(dlclose(library), 0);
  const std::vector<HINSTANCE> expected =
      GetParam().reportsExit ? std::vector<HINSTANCE>{library} : std::vector<HINSTANCE>{};
  // Comparing the whole vector also catches a second call or a foreign handle.
  EXPECT_EQ(sim::libraryRecord().exitModuleCalls, expected);
}

// The name generator drops the ten characters of "frame_spy_", giving test names such as
// exit_module; substr would throw on a shorter module name.
INSTANTIATE_TEST_SUITE_P(
    Spies, EntryHook,
    ::testing::Values(ExitSpy{"frame_spy_exit_module", true},  // both: "ExitModule" preferred
                      ExitSpy{"frame_spy_dll_exit", true},     // only the "opcDLLExit" fallback
                      ExitSpy{"frame_spy_no_exit", false}),    // neither: nothing called
    [](const auto& info) { return std::string(info.param.module).substr(10); });

TEST_F(ModuleFrame, ExitOfNullDoesNothingAndExitOfAVesselFreesExactlyIt) {
  sim::Simulation simulation(test::modulesDir());
  sim::Module& capsule = simulation.module("nerova_capsule");
  capsule.ovcExit(nullptr);
  sim::Vessel& first = simulation.createVessel("first", "NerovaCapsule", capsule);
  sim::Vessel& second = simulation.createVessel("second", "NerovaCapsule", capsule);
  // Cleared so that whatever the log holds afterwards comes from the destruction alone.
  simulation.calls().clear();
  simulation.destroyVessel(first);  // a wrong delete is caught by the sanitizer build
  EXPECT_TRUE(simulation.calls().calls().empty()) << "destruction must call no host operation";
  ASSERT_EQ(simulation.vessels().size(), 1u);
  EXPECT_EQ(simulation.vessels()[0].get(), &second);
}

}  // namespace
