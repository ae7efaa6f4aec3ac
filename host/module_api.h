// The five entry points that every vessel module exports with plain C names, and what the
// host expects of each.
#pragma once

#include "host/handles.h"
#include "host/platform.h"
#include "host/vessel.h"

extern "C" {
// Creates one vessel object for hvessel; the host owns the returned VESSEL part until it
// passes it to ovcExit. Null when the object could not be allocated.
typedef VESSEL* (*OvcInitFunc)(OBJHANDLE hvessel, int flightmodel);
// Destroys an object made by ovcInit. Null is ignored.
typedef void (*OvcExitFunc)(VESSEL* vessel);
// After the module is loaded, with its instance handle.
typedef void (*InitModuleFunc)(HINSTANCE hModule);
// Before the module is unloaded.
typedef void (*ExitModuleFunc)(HINSTANCE hModule);
// The host interface version the module was built for.
typedef int (*GetModuleVersionFunc)();
}
