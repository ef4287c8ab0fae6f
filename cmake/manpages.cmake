# The manual pages rigsplit(1), rigsplit-inspect(1) and rigsplit-sample(1):
# written in scdoc (docs/man/*.scd), turned into roff by scdoc when it is
# installed (apt-get install scdoc) and compressed as Debian wants them
# (gzip -9n: no name, no time). Without scdoc the build goes on without them.
# Sets RIGSPLIT_MANPAGES to the built .1.gz files (empty without scdoc).
set(RIGSPLIT_MANPAGES)
if(WIN32)
  return()
endif()
find_program(RIGSPLIT_SCDOC scdoc)
find_program(RIGSPLIT_GZIP gzip)
if(NOT RIGSPLIT_SCDOC OR NOT RIGSPLIT_GZIP)
  message(STATUS "scdoc not found: no manual pages (apt-get install scdoc)")
  return()
endif()

# scdoc dates a page by SOURCE_DATE_EPOCH, or else by the clock.
set(date_env)
if(NOT RIGSPLIT_SOURCE_DATE_EPOCH STREQUAL "")
  set(date_env SOURCE_DATE_EPOCH=${RIGSPLIT_SOURCE_DATE_EPOCH})
endif()
foreach(page rigsplit rigsplit-inspect rigsplit-sample)
  set(source ${PROJECT_SOURCE_DIR}/docs/man/${page}.1.scd)
  set(roff ${PROJECT_BINARY_DIR}/man/${page}.1)
  add_custom_command(
    OUTPUT ${roff}.gz
    COMMAND ${CMAKE_COMMAND} -E env ${date_env} sh -c "exec \"$0\" <\"$1\" >\"$2\""
            ${RIGSPLIT_SCDOC} ${source} ${roff}
    COMMAND ${RIGSPLIT_GZIP} -9nf ${roff}
    DEPENDS ${source}
    COMMENT "Manual page ${page}(1)"
    VERBATIM)
  list(APPEND RIGSPLIT_MANPAGES ${roff}.gz)
endforeach()
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/man)
add_custom_target(manpages ALL DEPENDS ${RIGSPLIT_MANPAGES})
