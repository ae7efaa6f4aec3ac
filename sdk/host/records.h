// Stands in for host/records.h when the modules are built against the simulator's SDK, which
// declares what the modules use from it under the same names.
#pragma once

#include "sdk_headers.h"
