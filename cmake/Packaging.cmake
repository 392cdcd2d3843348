# What `cmake --install` puts where, the Debian package that CPack makes of it, and the `dist`
# target that builds and packs a release for Linux and Windows into build/dist/.
include(GNUInstallDirs)

# The programs of the release; a companion joins once its target exists in this tree.
set(tarnwick_programs tarnwick)
foreach(companion tarnwick-make tarnwick-check)
  if(TARGET ${companion})
    list(APPEND tarnwick_programs ${companion})
  endif()
endforeach()

# On Windows each program carries the version in its file properties.
set(tarnwick_description_tarnwick "Tarnwick file patcher")
set(tarnwick_description_tarnwick-make "Tarnwick patch list maker")
set(tarnwick_description_tarnwick-check "Tarnwick patch list checker")
foreach(program ${tarnwick_programs})
  tarnwick_version_resource(${program} "${tarnwick_description_${program}}")
endforeach()

install(TARGETS ${tarnwick_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(NOT WIN32)
  foreach(program ${tarnwick_programs})
    install(FILES ${PROJECT_SOURCE_DIR}/man/${program}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/examples/patch.txt ${PROJECT_SOURCE_DIR}/examples/game.dat
              ${PROJECT_SOURCE_DIR}/examples/health.bin ${PROJECT_SOURCE_DIR}/examples/gold.bin
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/example)

if(CMAKE_CROSSCOMPILING)
  return()
endif()

# The Debian package: the install tree under /usr. The programs are linked statically, so the
# package depends on nothing.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnwick)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console file patcher driven by a list of offsets and data files")
set(CPACK_PACKAGE_DESCRIPTION
    "Tarnwick writes data files into a target file at the offsets that a plain text patch list \
names, or reads the target's bytes back into the data files. The target never changes length, \
and a target whose size differs from the one the list declares is left alone.")
set(CPACK_PACKAGE_CONTACT "Tarnwick developers <tarnwick@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/cpack)
include(CPack)

# The release: fresh builds of the sources for both systems, packed and checksummed.
option(TARNWICK_DIST_WINDOWS "Make the Windows half of the release in the dist target" ON)
add_custom_target(dist
  COMMAND ${CMAKE_COMMAND} -E env TARNWICK_DIST_WINDOWS=${TARNWICK_DIST_WINDOWS}
          ${PROJECT_SOURCE_DIR}/packaging/dist ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/dist
          ${PROJECT_BINARY_DIR}/dist-work ${PROJECT_VERSION}
  USES_TERMINAL VERBATIM)
