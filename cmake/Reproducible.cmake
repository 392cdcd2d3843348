# A release is rebuilt byte for byte from its commit, in any folder and at any time: no clock and
# no path of this machine goes into a program. Time stamps that archives need come from
# SOURCE_DATE_EPOCH, which packaging/dist sets to the commit's date.

# The Windows linker writes the time of the link into the PE header, and the header's checksum
# follows it; a program has no use for either. (Strip, as in cmake --install --strip, writes the
# header anew with SOURCE_DATE_EPOCH's time, or the clock's without it.)
if(WIN32)
  add_link_options(-Wl,--no-insert-timestamp)
endif()

# The paths of the sources and of the build folder reach a program through __FILE__ (assert and
# any macro that spells it) and debug information. The builds that the dist target packs
# spell them as "." and "build"; a developer's build keeps the real paths for the debugger.
option(TARNWICK_REPRODUCIBLE "Spell the source and build folders as . and build inside programs" OFF)
if(TARNWICK_REPRODUCIBLE)
  # The last map that matches wins, and the build folder may lie inside the sources.
  add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
                      -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
endif()
