# Builds that give the same bytes twice: the same commit built in another
# directory, at another time, makes byte-identical programs and packages.
#   - No build path in an object: the source and build directories are mapped
#     to fixed names in __FILE__ and in any debug information.
#   - No clock: every time stamp a package or a manual page carries is
#     SOURCE_DATE_EPOCH (reproducible-builds.org), taken from the environment
#     or else from the last commit; CPack gets it too, through the project
#     config file below, so `cpack` needs nothing set by the caller.
#   - A fixed file order: the archives list their files sorted by path.
# Sets RIGSPLIT_SOURCE_DATE_EPOCH (empty outside a git checkout when the
# environment does not set it: the packages then carry the build's times).
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  return()
endif()
# The tests find their fixtures through __FILE__: CMakeLists.txt takes these
# options out again for tests/.
set(RIGSPLIT_PATH_MAP_OPTIONS -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
                              -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
add_compile_options(${RIGSPLIT_PATH_MAP_OPTIONS})
if(WIN32)
  # The PE header's link time would be the clock's.
  add_link_options(-Wl,--no-insert-timestamp)
endif()

set(RIGSPLIT_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
if(RIGSPLIT_SOURCE_DATE_EPOCH STREQUAL "" AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE RIGSPLIT_SOURCE_DATE_EPOCH
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
endif()
if(NOT RIGSPLIT_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  set(RIGSPLIT_SOURCE_DATE_EPOCH "")
endif()

# Read by cpack for every package it makes (see cmake/cpack_config.cmake).
set(CPACK_RIGSPLIT_SOURCE_DATE_EPOCH "${RIGSPLIT_SOURCE_DATE_EPOCH}")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_config.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/cpack_fix_times.cmake)
