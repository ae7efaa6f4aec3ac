#include "sim/scenario/host_state_lines.h"

namespace sim {

void parseHostStateLine(Vessel&, const char*, void*) {}

void writeHostStateLines(const Vessel&, FILEHANDLE) {}

}  // namespace sim
