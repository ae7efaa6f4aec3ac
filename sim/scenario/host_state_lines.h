// The host's own lines of a vessel's scenario block (STATUS, RPOS, RVEL, AROT, VROT, ATTACHED,
// PRPLEVEL, THLEVEL): written by the default save callback, read by the default line parser.
#pragma once

#include "host/handles.h"
#include "sim/runtime/vessel_record.h"

namespace sim {

// Reads one host line into the status record that the scenario loader passed to the module's
// load callback. Lines it does not know are ignored.
void parseHostStateLine(Vessel& vessel, const char* line, void* status);

// Writes the vessel's host lines into the block open at scn.
void writeHostStateLines(const Vessel& vessel, FILEHANDLE scn);

}  // namespace sim
