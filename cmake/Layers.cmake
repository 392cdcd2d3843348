# Each folder of the program is a layer of its own library. A layer sees its own headers and
# those of the layers it links, nothing above it: its include path is a folder of the build tree
# that holds a link to its own source folder only, so that an include that climbs does not build.
# A folder may sit inside another (companions/make): the link keeps its full name, so that its
# headers are included as "companions/make/NAME.h" and its siblings stay out of sight.
function(tarnwick_layer target folder)
  set(view ${PROJECT_BINARY_DIR}/layers/${folder})
  set(link ${view}/${folder})
  get_filename_component(link_parent ${link} DIRECTORY)
  file(MAKE_DIRECTORY ${link_parent})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${link} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${view})
endfunction()
