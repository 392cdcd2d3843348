# Each folder of the program is a layer of its own library. A layer sees its own headers and
# those of the layers it links, nothing above it: its include path is a folder of the build tree
# that holds a link to its own source folder only, so that an include that climbs does not build.
function(tarnwick_layer target folder)
  set(view ${PROJECT_BINARY_DIR}/layers/${folder})
  file(MAKE_DIRECTORY ${view})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${view}/${folder} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${view})
endfunction()
