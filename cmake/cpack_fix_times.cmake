# Run by cpack after it installed the files into its staging directory and
# before it archives them: every file and directory gets the time
# SOURCE_DATE_EPOCH, so that the archive's times are those of the commit and
# not those of the checkout and the build.
if(CPACK_RIGSPLIT_SOURCE_DATE_EPOCH STREQUAL "")
  return()
endif()
find_program(RIGSPLIT_TOUCH touch REQUIRED)
file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
list(APPEND staged "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
foreach(path IN LISTS staged)
  execute_process(COMMAND ${RIGSPLIT_TOUCH} -h -d @${CPACK_RIGSPLIT_SOURCE_DATE_EPOCH} ${path}
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
