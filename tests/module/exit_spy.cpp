// A test-only module on the real library entry hook, built in three variants, for Linux and
// for Windows. Its exit
// functions report each call to the host's library record, so that the checks can see which
// one the entry function resolved and when it called it.
//   SPY_EXIT_MODULE  exports "ExitModule", which reports.
//   SPY_DLL_EXIT     exports "opcDLLExit", which reports only when "ExitModule" is absent:
//                    with both exported, a report proves that "ExitModule" was preferred.
#include "host/module_api.h"
#include "module/module_frame.h"
#include "sim/runtime/library_record.h"

namespace {

bool tablesFilledBeforeInitLib = false;

}  // namespace

namespace module {
void initProcessTables() {
  tablesFilledBeforeInitLib = sim::libraryRecord().initLibCalls.empty();
}
}  // namespace module

// Whether the entry hook filled the process tables before it called InitLib.
MODULE_EXPORT int spyTablesFilledBeforeInitLib() {
  return tablesFilledBeforeInitLib ? 1 : 0;
}

#ifdef SPY_EXIT_MODULE
MODULE_EXPORT void ExitModule(HINSTANCE hModule) {
  sim::libraryRecord().exitModuleCalls.push_back(hModule);
}
#endif

#ifdef SPY_DLL_EXIT
MODULE_EXPORT void opcDLLExit(HINSTANCE hModule) {
#ifdef SPY_EXIT_MODULE
  (void)hModule;
#else
  sim::libraryRecord().exitModuleCalls.push_back(hModule);
#endif
}
#endif
