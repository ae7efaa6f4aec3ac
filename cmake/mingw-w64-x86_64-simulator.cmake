# The cross build of the add-on for the simulator itself: the Windows toolchain, but the DLLs
# import the compiler's runtime DLLs that the simulator ships and loads for its own modules
# (libstdc++-6.dll, libgcc_s_seh-1.dll) instead of carrying a copy each, so that C++ library
# objects may cross between a module and the simulator.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64.cmake)
set(CMAKE_SHARED_LINKER_FLAGS_INIT "")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "")
set(CMAKE_EXE_LINKER_FLAGS_INIT "")
