// Platform words of the host interface: integer types, the module instance handle and the
// export/import markers. Everything else in host/ builds on this file.
#pragma once

#include <cstdint>

#ifdef _WIN32
// The platform's own types, declared exactly as <windows.h> declares them. The header itself is
// left to the files that call the platform, so that its macros (min, max, near, far...) stay
// out of everything else.
typedef struct HINSTANCE__* HINSTANCE;  // also HMODULE
typedef unsigned long DWORD;
typedef struct HDC__* HDC;
#else
typedef void* HINSTANCE;      // the loader's handle of a loaded module
typedef std::uint32_t DWORD;  // 32-bit unsigned, as on the simulator's platform
typedef struct HostDC_* HDC;  // drawing context; never used headless
#endif

typedef unsigned int UINT;

// HOST_API marks what the host runtime itself defines and a module imports.
#ifdef _WIN32
#ifdef HOST_BUILDING_RUNTIME
#define HOST_API __declspec(dllexport)
#else
#define HOST_API __declspec(dllimport)
#endif
#else
#define HOST_API __attribute__((visibility("default")))
#endif
