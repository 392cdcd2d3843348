# The release's version is the one in the project() line (PROJECT_VERSION); everything that shows
# it takes it from there: the header below (the companions' --version), the Windows version
# resource, the Debian package and the archive names (cmake/Packaging.cmake).

# tarnwick_version: an interface library whose one header, "tarnwick_version.h", holds the
# version. It sits in a folder of its own in the build tree, so that linking it gives no layer a
# view of another.
set(tarnwick_version_folder ${PROJECT_BINARY_DIR}/generated/version)
configure_file(${PROJECT_SOURCE_DIR}/packaging/tarnwick_version.h.in
               ${tarnwick_version_folder}/tarnwick_version.h @ONLY)
add_library(tarnwick_version INTERFACE)
target_include_directories(tarnwick_version INTERFACE ${tarnwick_version_folder})

# Gives a Windows program a version resource, so that Explorer's properties show the version.
# Does nothing elsewhere.
function(tarnwick_version_resource target description)
  if(NOT WIN32)
    return()
  endif()
  get_target_property(output_name ${target} OUTPUT_NAME)
  if(NOT output_name)
    set(output_name ${target})
  endif()
  set(TARNWICK_RC_DESCRIPTION "${description}")
  set(TARNWICK_RC_FILE_NAME "${output_name}.exe")
  set(TARNWICK_RC_INTERNAL_NAME "${output_name}")
  set(resource ${PROJECT_BINARY_DIR}/generated/resources/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/version.rc.in ${resource} @ONLY)
  target_sources(${target} PRIVATE ${resource})
endfunction()

# The resource compiler of the Windows build (windres, found beside the cross compiler).
if(WIN32)
  enable_language(RC)
endif()
