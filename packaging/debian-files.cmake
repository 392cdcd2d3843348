# What Debian asks of a package beyond the install tree, done by CPack to the package's files
# before it packs them (CPACK_PRE_BUILD_SCRIPTS): the manual pages compressed, the copyright file
# and a changelog beside the other documents, and lintian told that the programs are linked
# statically on purpose. The archives and `cmake --install` keep the install tree as it is.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${root}/share/doc/${CPACK_PACKAGE_NAME}")

# Compressed without a name or time stamp inside, so that the same file packs alike.
function(compress file)
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip could not compress ${file}")
  endif()
endfunction()

file(GLOB pages "${root}/share/man/man1/*.1")
if(NOT pages)
  message(FATAL_ERROR "no manual page under ${root}/share/man/man1")
endif()
foreach(page ${pages})
  compress("${page}")
endforeach()

file(COPY_FILE "${CPACK_TARNWICK_COPYRIGHT}" "${doc}/copyright")

# One entry for the release. Its date is the packing time, or SOURCE_DATE_EPOCH where that is set.
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE "${doc}/changelog"
     "${CPACK_PACKAGE_NAME} (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium\n\n"
     "  * Release ${CPACK_PACKAGE_VERSION}.\n\n"
     " -- ${CPACK_DEBIAN_PACKAGE_MAINTAINER}  ${date}\n")
compress("${doc}/changelog")

# A statically linked position-independent program looks to lintian like a shared library that
# names none of the libraries it needs; it needs none, so that it starts without the dynamic
# loader.
file(GLOB programs RELATIVE "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" "${root}/bin/*")
set(overrides "# Linked statically on purpose: the programs need no shared library.\n")
foreach(program ${programs})
  string(APPEND overrides "${CPACK_PACKAGE_NAME}: shared-library-lacks-prerequisites [${program}]\n")
endforeach()
file(WRITE "${root}/share/lintian/overrides/${CPACK_PACKAGE_NAME}" "${overrides}")
