// Process-wide facts about the library calls that modules make outside any vessel, kept for
// inspection, and the switches that tests use to change the host's answers.
#pragma once

#include <optional>
#include <vector>

#include "host/platform.h"

namespace sim {

struct LibraryRecord {
  std::vector<HINSTANCE> initLibCalls;  // every InitLib argument, in order
  int date2IntCalls = 0;
  std::optional<int> date2IntOverride;     // when set, Date2Int returns it
  std::vector<HINSTANCE> exitModuleCalls;  // reported by test-only modules
};

LibraryRecord& libraryRecord();

}  // namespace sim
