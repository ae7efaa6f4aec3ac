// The entry-point frame shared by every vessel module. The frame exports the five entry points
// and runs the library entry hook; each deliverable links it and defines the three functions
// below for its own vessel class.
#pragma once

#include "host/handles.h"
#include "host/vessel.h"

namespace module {

// Degree-to-radian factor, with pi taken as the literal 3.14159265358979.
inline constexpr double pi = 3.14159265358979;
inline constexpr double radPerDegree = pi / 180.0;

// Defined by the deliverable. Fills the module's process-wide tables; the library entry hook
// calls it at process attach, before anything else and before the host can call an export.
void initProcessTables();

// Defined by the deliverable. Allocates one vessel object, passing both values to its
// constructor, and returns its VESSEL part; null when the allocation fails.
VESSEL* createVessel(OBJHANDLE hVessel, int flightModel) noexcept;

// Defined by the deliverable. Converts a pointer from createVessel back to the vessel class and
// deletes that object. Never called with null.
void destroyVessel(VESSEL* vessel) noexcept;

}  // namespace module

// MODULE_EXPORT marks an entry point that the module exports under its plain C name;
// MODULE_IMPORT a function that the module imports from the host executable. The frame declares
// the host functions it calls itself, so that it needs from the host's headers only the types.
#ifdef _WIN32
#define MODULE_EXPORT extern "C" __declspec(dllexport)
#define MODULE_IMPORT __declspec(dllimport)
#else
#define MODULE_EXPORT extern "C" __attribute__((visibility("default")))
#define MODULE_IMPORT __attribute__((visibility("default")))
#endif
