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

# What is installed is the programs to run, not to debug: stripped, as `cmake --install --strip`
# would leave them, whatever the build type.
install(CODE "set(CMAKE_INSTALL_DO_STRIP TRUE)")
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

# The Debian package: the install tree under /usr, with what Debian asks of a package's files
# (packaging/debian-files.cmake). The programs are linked statically, so the package depends on
# nothing.
set(TARNWICK_MAINTAINER "Tarnwick maintainers <maintainers@users.noreply.c-seed-d83f5d9d.example>"
    CACHE STRING "The Debian package's maintainer: a name and a reachable address")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnwick)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console file patcher driven by a list of offsets and data files")
# The long description, in lines that Debian's tools show as they are (CPack indents them and
# turns the empty line into the mark between paragraphs).
set(CPACK_PACKAGE_DESCRIPTION "tarnwick writes data files into a target file at the offsets that a plain
text patch list names, or reads the target's bytes back into the data files.
The target never changes length, and a target whose size differs from the
one that the list declares is left alone.

tarnwick-make makes such a patch, and the undo set that takes it back, from
two versions of a file; tarnwick-check tells what a patch would do to a file
before it runs.")
set(CPACK_PACKAGE_CONTACT "${TARNWICK_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TARNWICK_MAINTAINER}")
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/debian-files.cmake)
set(CPACK_TARNWICK_COPYRIGHT ${PROJECT_SOURCE_DIR}/packaging/copyright)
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
