// Free functions of the host: library binding, meshes, scenario files and aerodynamics.
#pragma once

#include "host/handles.h"
#include "host/platform.h"

// Called by a module's library entry hook at process attach with the module instance handle.
HOST_API void InitLib(HINSTANCE hModule);

// Encodes a date text such as "Apr 25 2006" as (year mod 100) * 10000 + month * 100 + day.
HOST_API int Date2Int(char* date);

// One handle per distinct name for the life of the process. The host opens no file by it.
HOST_API MESHHANDLE oapiLoadMeshGlobal(const char* fname);

// Hands the next line of the vessel's scenario block; false at the block's END. The line
// belongs to the host and is valid until the next call.
HOST_API bool oapiReadScenario_nextline(FILEHANDLE scn, char*& line);

// Each writes one line "  item value" into the vessel's block.
HOST_API void oapiWriteScenario_string(FILEHANDLE scn, const char* item, const char* string);
HOST_API void oapiWriteScenario_int(FILEHANDLE scn, const char* item, int i);
HOST_API void oapiWriteScenario_float(FILEHANDLE scn, const char* item, double d);

// Wave-drag profile: 0 below M1, rising linearly to cmax at M2, cmax up to M3, then falling
// as cmax * sqrt((M3^2 - 1) / (M^2 - 1)).
HOST_API double oapiGetWaveDrag(double M, double M1, double M2, double M3, double cmax);
