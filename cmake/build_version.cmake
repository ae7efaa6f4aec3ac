# Writes the header that names the build: the project's version and the commit it was built
# from ("unknown" outside a git checkout). Run with cmake -P at every build:
#   -DOUTPUT=<header> -DVERSION=<x.y.z> -DSOURCE_DIR=<repository>
# The header is rewritten only when its text changes, so an unchanged commit rebuilds nothing.
set(commit unknown)
find_program(GIT_EXECUTABLE git)
if(GIT_EXECUTABLE)
  # Only the checkout of the source itself counts, not a repository that holds an unpacked copy.
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} rev-parse --show-toplevel
                  OUTPUT_VARIABLE top RESULT_VARIABLE result ERROR_QUIET
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  file(REAL_PATH "${SOURCE_DIR}" source)
  if(result EQUAL 0)
    file(REAL_PATH "${top}" top)
  endif()
  if(result EQUAL 0 AND top STREQUAL source)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} rev-parse --short=7 HEAD
                    OUTPUT_VARIABLE head RESULT_VARIABLE result ERROR_QUIET
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(result EQUAL 0 AND head MATCHES "^[0-9a-f]+$")
      set(commit ${head})
    endif()
  endif()
endif()
string(CONCAT text "// Generated at build time by cmake/build_version.cmake; do not edit.\n#pragma once\n\n"
                     "#define NEROVA_VERSION \"${VERSION}\"\n#define NEROVA_COMMIT \"${commit}\"\n")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT "${old}" STREQUAL "${text}")
  file(WRITE ${OUTPUT} "${text}")
endif()
