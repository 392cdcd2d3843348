# Each folder of the program is a layer of its own library. A layer sees its own headers and
# those of the layers it links, nothing above it: its include path is a folder of the build tree
# that holds a link to its own source folder only, so that an include that climbs does not build.
# A folder may sit inside another (companions/make): the link keeps its full name, so that its
# headers are included as "companions/make/NAME.h" and its siblings stay out of sight.
#
# With PUBLIC_HEADERS, the layers above see only those headers of the folder, each linked on its
# own, while the folder's own files see all of it: a private header cannot be reached from above.
function(tarnwick_layer target folder)
  cmake_parse_arguments(PARSE_ARGV 2 layer "" "" "PUBLIC_HEADERS")
  set(view ${PROJECT_BINARY_DIR}/layers/${folder})
  if(layer_PUBLIC_HEADERS)
    set(whole_view ${PROJECT_BINARY_DIR}/layers-private/${folder})
    tarnwick_link_folder(${whole_view} ${folder})
    target_include_directories(${target} PRIVATE ${whole_view})
    file(MAKE_DIRECTORY ${view}/${folder})
    foreach(header ${layer_PUBLIC_HEADERS})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder}/${header} ${view}/${folder}/${header}
           SYMBOLIC)
    endforeach()
  else()
    tarnwick_link_folder(${view} ${folder})
  endif()
  target_include_directories(${target} PUBLIC ${view})
endfunction()

function(tarnwick_link_folder view folder)
  set(link ${view}/${folder})
  get_filename_component(link_parent ${link} DIRECTORY)
  file(MAKE_DIRECTORY ${link_parent})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${link} SYMBOLIC)
endfunction()
