# What `cmake --install` puts where, and the packages CPack makes of it:
#   Linux:   bin/ for the programs, share/doc/rigsplit/ for README.md, LICENSE
#            and examples/; a .tar.gz and a .deb (installed under /usr).
#   Windows: one folder in a .zip: the .exe files, README.txt and LICENSE.txt
#            beside them and examples/, every text file with CR LF line ends
#            so that Notepad shows it as written.
# Included after every executable target is defined.
include(GNUInstallDirs)

set(RIGSPLIT_PROGRAMS rigsplit rigsplit-sample)
if(TARGET rigsplit-inspect)
  list(APPEND RIGSPLIT_PROGRAMS rigsplit-inspect)
endif()
set(RIGSPLIT_EXAMPLE_MODES 1 2 3 4 5 6 7)

if(WIN32)
  install(TARGETS ${RIGSPLIT_PROGRAMS} RUNTIME DESTINATION .)

  # Writes SOURCE into the build tree as DESTINATION with CR LF line ends; a
  # change of SOURCE configures again.
  function(rigsplit_crlf_copy source destination)
    file(READ "${source}" text)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE "${destination}" "${text}")
    set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                                                                  "${source}")
  endfunction()

  set(crlf ${PROJECT_BINARY_DIR}/crlf)
  rigsplit_crlf_copy(${PROJECT_SOURCE_DIR}/README.md ${crlf}/README.txt)
  rigsplit_crlf_copy(${PROJECT_SOURCE_DIR}/LICENSE ${crlf}/LICENSE.txt)
  rigsplit_crlf_copy(${PROJECT_SOURCE_DIR}/examples/README.md ${crlf}/examples/README.txt)
  install(FILES ${crlf}/README.txt ${crlf}/LICENSE.txt DESTINATION .)
  install(FILES ${crlf}/examples/README.txt DESTINATION examples)
  foreach(mode ${RIGSPLIT_EXAMPLE_MODES})
    set(cfg examples/mode${mode}/rigsplit.cfg)
    rigsplit_crlf_copy(${PROJECT_SOURCE_DIR}/${cfg} ${crlf}/${cfg})
    install(FILES ${crlf}/${cfg} DESTINATION examples/mode${mode})
  endforeach()
else()
  install(TARGETS ${RIGSPLIT_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES examples/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
  install(PROGRAMS examples/run_sample.sh DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
  foreach(mode ${RIGSPLIT_EXAMPLE_MODES})
    install(FILES examples/mode${mode}/rigsplit.cfg
            DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/mode${mode})
  endforeach()
endif()

# The packages: `cpack` in a build directory, or the package and
# windows-package workflow presets.
set(CPACK_PACKAGE_NAME rigsplit)
set(CPACK_PACKAGE_VENDOR "rigsplit")
set(CPACK_PACKAGE_CONTACT "rigsplit maintainers <maintainers@rigsplit.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Splits skeletal model files (MDS) into their mesh (MDM) and animation (MDX), and edits them")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME rigsplit-${PROJECT_VERSION}-win64)
else()
  set(CPACK_GENERATOR TGZ DEB)
  set(CPACK_PACKAGE_FILE_NAME rigsplit-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  # The runtime libraries the programs link, found by dpkg-shlibdeps.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
