# What `cmake --install` puts where, and the packages CPack makes of it:
#   Linux:   bin/ for the programs, share/man/man1/ for their manual pages
#            (when scdoc is installed), share/doc/rigsplit/ for README.md,
#            the reference pages (docs/), examples/ and CHANGELOG.md; a
#            .tar.gz with static programs and LICENSE (the release preset),
#            or, with RIGSPLIT_DEBIAN, a .deb installed under /usr with
#            dynamic programs, Debian's copyright file and changelog.gz.
#   Windows: one folder in a .zip: the .exe files, a README.txt written for
#            Windows users, run-sample.bat, LICENSE.txt, CHANGELOG.txt,
#            examples/ and docs/ (the reference pages as .txt), every text
#            file with CR LF line ends so that Notepad shows it as written.
#   Both:    the web page's offline file rigsplit.html, when
#            RIGSPLIT_OFFLINE_PAGE names it (the web build makes it).
# Included after every executable target is defined, and after
# cmake/manpages.cmake.
include(GNUInstallDirs)

set(RIGSPLIT_OFFLINE_PAGE "" CACHE FILEPATH
    "The web page as one offline file, to put into the packages as rigsplit.html (optional)")

set(RIGSPLIT_PROGRAMS rigsplit rigsplit-sample)
if(TARGET rigsplit-inspect)
  list(APPEND RIGSPLIT_PROGRAMS rigsplit-inspect)
endif()
set(RIGSPLIT_EXAMPLE_MODES 1 2 3 4 5 6 7)
set(RIGSPLIT_DOC_PAGES building configuration inspect messages modes web windows)
set(RIGSPLIT_DOC_PICTURES sample-skeleton.png web-inspect.png)
set(RIGSPLIT_MAINTAINER "rigsplit maintainers <maintainers@rigsplit.invalid>")

if(WIN32)
  install(TARGETS ${RIGSPLIT_PROGRAMS} RUNTIME DESTINATION .)

  # Writes SOURCE into the build tree as DESTINATION with CR LF line ends
  # (and, with MD_LINKS, links to the reference pages as their .txt names);
  # a change of SOURCE configures again.
  function(rigsplit_crlf_copy source destination)
    cmake_parse_arguments(PARSE_ARGV 2 copy "MD_LINKS" "" "")
    file(READ "${source}" text)
    string(REPLACE "\r\n" "\n" text "${text}")
    if(copy_MD_LINKS)
      string(REGEX REPLACE "\\(([a-z]+)\\.md([#)])" "(\\1.txt\\2" text "${text}")
    endif()
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE "${destination}" "${text}")
    set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                                                                  "${source}")
  endfunction()

  set(crlf ${PROJECT_BINARY_DIR}/crlf)
  rigsplit_crlf_copy(${PROJECT_SOURCE_DIR}/cmake/windows/README.txt ${crlf}/README.txt)
  rigsplit_crlf_copy(${PROJECT_SOURCE_DIR}/cmake/windows/run-sample.bat ${crlf}/run-sample.bat)
  rigsplit_crlf_copy(${PROJECT_SOURCE_DIR}/LICENSE ${crlf}/LICENSE.txt)
  rigsplit_crlf_copy(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${crlf}/CHANGELOG.txt)
  rigsplit_crlf_copy(${PROJECT_SOURCE_DIR}/examples/README.md ${crlf}/examples/README.txt)
  install(FILES ${crlf}/README.txt ${crlf}/run-sample.bat ${crlf}/LICENSE.txt
                ${crlf}/CHANGELOG.txt DESTINATION .)
  install(FILES ${crlf}/examples/README.txt DESTINATION examples)
  foreach(mode ${RIGSPLIT_EXAMPLE_MODES})
    set(cfg examples/mode${mode}/rigsplit.cfg)
    rigsplit_crlf_copy(${PROJECT_SOURCE_DIR}/${cfg} ${crlf}/${cfg})
    install(FILES ${crlf}/${cfg} DESTINATION examples/mode${mode})
  endforeach()
  foreach(page ${RIGSPLIT_DOC_PAGES})
    rigsplit_crlf_copy(${PROJECT_SOURCE_DIR}/docs/${page}.md ${crlf}/docs/${page}.txt MD_LINKS)
    install(FILES ${crlf}/docs/${page}.txt DESTINATION docs)
  endforeach()
  list(TRANSFORM RIGSPLIT_DOC_PICTURES PREPEND docs/ OUTPUT_VARIABLE pictures)
  install(FILES ${pictures} DESTINATION docs)
  if(RIGSPLIT_OFFLINE_PAGE)
    install(FILES ${RIGSPLIT_OFFLINE_PAGE} DESTINATION . RENAME rigsplit.html)
  endif()
else()
  set(doc ${CMAKE_INSTALL_DOCDIR})
  install(TARGETS ${RIGSPLIT_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${RIGSPLIT_MANPAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES README.md DESTINATION ${doc})
  list(TRANSFORM RIGSPLIT_DOC_PAGES APPEND .md OUTPUT_VARIABLE pages)
  list(TRANSFORM pages PREPEND docs/)
  list(TRANSFORM RIGSPLIT_DOC_PICTURES PREPEND docs/ OUTPUT_VARIABLE pictures)
  install(FILES ${pages} ${pictures} DESTINATION ${doc}/docs)
  install(FILES examples/README.md DESTINATION ${doc}/examples)
  foreach(mode ${RIGSPLIT_EXAMPLE_MODES})
    install(FILES examples/mode${mode}/rigsplit.cfg DESTINATION ${doc}/examples/mode${mode})
  endforeach()
  if(RIGSPLIT_OFFLINE_PAGE)
    install(FILES ${RIGSPLIT_OFFLINE_PAGE} DESTINATION ${doc} RENAME rigsplit.html)
  endif()
  if(RIGSPLIT_DEBIAN)
    # Debian keeps nothing executable under /usr/share/doc: the script is run
    # with sh there. The license is the copyright file's; the changelog is
    # CHANGELOG.md in Debian's format, compressed as Debian wants it.
    install(FILES examples/run_sample.sh DESTINATION ${doc}/examples)
    install(FILES cmake/debian/copyright DESTINATION ${doc})
    set(changelog ${PROJECT_BINARY_DIR}/debian/changelog)
    add_custom_command(
      OUTPUT ${changelog}.gz
      COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}/CHANGELOG.md -DOUTPUT=${changelog}
              -DPACKAGE=rigsplit "-DMAINTAINER=${RIGSPLIT_MAINTAINER}"
              -P ${PROJECT_SOURCE_DIR}/cmake/debian_changelog.cmake
      COMMAND gzip -9nf ${changelog}
      DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/cmake/debian_changelog.cmake
      COMMENT "Debian changelog"
      VERBATIM)
    add_custom_target(debian_changelog ALL DEPENDS ${changelog}.gz)
    install(FILES ${changelog}.gz DESTINATION ${doc})
  else()
    install(PROGRAMS examples/run_sample.sh DESTINATION ${doc}/examples)
    install(FILES LICENSE CHANGELOG.md DESTINATION ${doc})
  endif()
endif()

# The packages: `cpack` in a build directory, or the package, deb and
# windows-package workflow presets.
set(CPACK_PACKAGE_NAME rigsplit)
set(CPACK_PACKAGE_VENDOR "rigsplit")
set(CPACK_PACKAGE_CONTACT "${RIGSPLIT_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "split and edit skeletal model files (MDS, MDM, MDX)")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME rigsplit-${PROJECT_VERSION}-win64)
elseif(RIGSPLIT_DEBIAN)
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  # The runtime libraries the programs link, found by dpkg-shlibdeps.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The extended description: CPack puts the summary before it, indents it
  # and marks its blank lines as Debian wants.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "rigsplit converts the skeletal model files of a game engine: it splits an
MDS file (skeleton, compressed animation and skinned mesh) into an MDM (the
mesh and its tags) and an MDX (the animation and the plain bones). It also
replaces the tags of an MDM, copies bone parameters between MDX files by bone
name, rescales a model and prints a field-by-field report. A run is set by
the text file rigsplit.cfg in the working directory.

rigsplit-inspect shows what an MDS, MDM or MDX file holds and whether it is
sound, as text, JSON or a Graphviz graph; rigsplit-sample writes a small
sample model to try them on.")
else()
  set(CPACK_GENERATOR TGZ)
  set(CPACK_PACKAGE_FILE_NAME rigsplit-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
endif()
include(CPack)
