# Read by cpack before it makes each package. CPack's archive writers stamp
# the compressed stream with the clock unless SOURCE_DATE_EPOCH is set in
# their environment; this sets it to the epoch of the configure step.
if(NOT CPACK_RIGSPLIT_SOURCE_DATE_EPOCH STREQUAL "")
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_RIGSPLIT_SOURCE_DATE_EPOCH}")
endif()
