// The host's library functions: module binding, dates, mesh loading and the wave-drag profile.
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "host/oapi.h"
#include "sim/runtime/call_recorder.h"
#include "sim/runtime/library_record.h"
#include "sim/runtime/mesh_library.h"
#include "sim/runtime/simulation.h"

namespace sim {
namespace {

int contextVesselId() {
  Vessel* vessel = currentContext().vessel;
  return vessel != nullptr ? vessel->id : -1;
}

// Lies above 12, so a date with an unreadable month matches no real one: "Foo 05 2006" encodes as
// 61305.
constexpr int unknownMonth = 13;

int monthNumber(const char* name) {
  static const char* const months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                       "jul", "aug", "sep", "oct", "nov", "dec"};
  // Zero-filled and given at most three letters, so it stays terminated: "March" becomes "mar" and
  // gives 3, while "ma" matches nothing.
  char lower[4] = {};
  for (int i = 0; i < 3 && name[i] != '\0'; ++i)
    lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
  for (int m = 0; m < 12; ++m)
    if (std::strcmp(lower, months[m]) == 0) return m + 1;
  return unknownMonth;
}

// "Mon DD YYYY" as (YYYY mod 100) * 10000 + month * 100 + DD.
int encodeDate(const char* text) {
  char month[16] = {};
  int day = 0;
  int year = 0;
  // The width 15 leaves room for the terminator in month[16]. "Mar 07 2006" gives 6 * 10000 + 3 *
  // 100 + 7 = 60307.
  if (std::sscanf(text, "%15s %d %d", month, &day, &year) != 3) return 0;
  return (year % 100) * 10000 + monthNumber(month) * 100 + day;
}

}  // namespace

LibraryRecord& libraryRecord() {
  static LibraryRecord record;
  return record;
}

}  // namespace sim

void InitLib(HINSTANCE hModule) {
  sim::libraryRecord().initLibCalls.push_back(hModule);
  sim::record(sim::contextVesselId(), "InitLib", {});
}

int Date2Int(char* date) {
  sim::LibraryRecord& library = sim::libraryRecord();
  ++library.date2IntCalls;
  // The override wins even over a null date; without it, null gives 0.
  const int value = library.date2IntOverride ? *library.date2IntOverride
                                             : (date != nullptr ? sim::encodeDate(date) : 0);
  sim::record(sim::contextVesselId(), "Date2Int", {sim::arg(date)}, sim::arg(value));
  return value;
}

MESHHANDLE oapiLoadMeshGlobal(const char* fname) {
  const std::string name = fname != nullptr ? fname : "";
  sim::Simulation* simulation = sim::currentContext().simulation;
  sim::Mesh* mesh = nullptr;
  // With no current simulation the result is null, and the call is still recorded.
  if (simulation != nullptr)
    mesh = sim::loadMeshTemplate(simulation->meshesDir(), name,
                                 [&](const std::string& text) { simulation->warn(text); });
  sim::record(sim::contextVesselId(), "oapiLoadMeshGlobal", {sim::arg(fname)}, sim::arg(mesh));
  return mesh;
}

// Zero below M1, a straight rise to cmax at M2, level up to M3, then a decay that starts at cmax,
// so the curve has no jump there. M3 must exceed 1 to keep both differences under the root
// positive. With M1 = 0.8, M2 = 1, M3 = 1.2 and cmax = 0.1, M = 0.9 gives 0.05 and M = 2 about
// 0.038.
double oapiGetWaveDrag(double M, double M1, double M2, double M3, double cmax) {
  double w = 0;
  if (M < M1)
    w = 0;
  else if (M < M2)
    w = cmax * (M - M1) / (M2 - M1);
  else if (M < M3)
    w = cmax;
  else
    w = cmax * std::sqrt((M3 * M3 - 1) / (M * M - 1));
  if (sim::logging())
    sim::record(sim::contextVesselId(), "oapiGetWaveDrag",
                {sim::arg(M), sim::arg(M1), sim::arg(M2), sim::arg(M3), sim::arg(cmax)},
                sim::arg(w));
  return w;
}
