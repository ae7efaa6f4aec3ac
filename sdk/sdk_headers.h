// The simulator's SDK headers as the modules include them through the headers in sdk/host/:
// its top header, after the declarations that its headers need from a standard compiler.
#pragma once

// Two SDK classes that its headers name in a friend declaration before declaring them, which
// only the simulator's own compiler accepts.
class ATMOSPHERE;
class Instrument_User;

#include <Orbitersdk.h>
