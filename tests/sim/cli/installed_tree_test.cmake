# The installed add-on tree and its packages, run by CTest in script mode:
#   cmake -DMODE=install|package -DBUILD_DIR=<build> -DWORK_DIR=<scratch> -P installed_tree_test.cmake
# install: `cmake --install` into a fresh prefix, then the installed tool flies the default
#          descent, inspects a class and the meshes of each scenario from that tree alone,
#          with no library path set.
# package: cpack makes the .tar.gz and the .zip, each holding the whole tree.
cmake_minimum_required(VERSION 3.25)

set(tree_files
  bin/nerova-sim
  lib/libnerova_host.so
  Modules/libnerova_capsule.so
  Modules/libnerova_shute_door.so
  Modules/libnerova_reentry_shield.so
  Config/Vessels/NerovaCapsule.cfg
  Config/Vessels/NerovaShuteDoor.cfg
  Config/Vessels/NerovaReentryShield.cfg
  Scenarios/Nerova/Descent.scn
  Meshes/Nerova/Capsule.msh
  Meshes/Nerova/HatchRim.msh
  Meshes/Nerova/ShuteDoor.msh
  Meshes/Nerova/ReentryShield.msh
  Meshes/Nerova/BrakeShute.msh
  Meshes/Nerova/MainShute.msh)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

if(MODE STREQUAL "install")
  set(prefix ${WORK_DIR}/prefix)
  run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
  foreach(file IN LISTS tree_files)
    if(NOT EXISTS ${prefix}/${file})
      message(FATAL_ERROR "not installed: ${file}")
    endif()
  endforeach()

  # Run from elsewhere, so that only the tool's own place leads it to its tree.
  set(clean_env ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH)
  run(${clean_env} ${prefix}/bin/nerova-sim fly --events ${WORK_DIR}/events.jsonl)
  foreach(vessel Nerova NerovaDoor NerovaShield)
    if(NOT out MATCHES "\n${vessel} [^\n]* landed\n")
      message(FATAL_ERROR "${vessel} did not land in the installed tree's descent:\n${out}")
    endif()
  endforeach()
  file(READ ${WORK_DIR}/events.jsonl events)
  if(NOT events MATCHES "\"event\":\"landed\"")
    message(FATAL_ERROR "no landing among the events")
  endif()

  run(${clean_env} ${prefix}/bin/nerova-sim inspect NerovaCapsule)
  if(NOT out MATCHES "module  nerova_capsule \\(${prefix}/Modules/libnerova_capsule.so\\)")
    message(FATAL_ERROR "the capsule's module was not taken from the installed tree:\n${out}")
  endif()

  # Every mesh the scenarios name loads from the installed tree.
  foreach(scenario Descent BrakeChute MainChute)
    run(${clean_env} ${prefix}/bin/nerova-sim inspect Scenarios/Nerova/${scenario}.scn)
    if(out MATCHES "shows nothing" OR NOT out MATCHES "${prefix}/Meshes/Nerova/Capsule.msh")
      message(FATAL_ERROR "${scenario}.scn's meshes did not load from the installed tree:\n${out}")
    endif()
  endforeach()
elseif(MODE STREQUAL "package")
  run(${CMAKE_COMMAND} -E chdir ${BUILD_DIR} cpack -B ${WORK_DIR})
  foreach(extension tar.gz zip)
    file(GLOB archive ${WORK_DIR}/nerova-*.${extension})
    list(LENGTH archive count)
    if(NOT count EQUAL 1)
      message(FATAL_ERROR "want one .${extension} package, found: ${archive}")
    endif()
    run(${CMAKE_COMMAND} -E tar tf ${archive})
    string(REPLACE "\n" ";" listed "${out}")
    foreach(file IN LISTS tree_files)
      if(NOT file IN_LIST listed)
        message(FATAL_ERROR "${archive} lacks ${file}; it holds:\n${out}")
      endif()
    endforeach()
  endforeach()
else()
  message(FATAL_ERROR "MODE must be install or package")
endif()
