# Writes what each library and program under src/ links, one line per target, for the layer check that
# runs with the tests (check_layers.cmake) and for anyone who wants to see the graph:
#   cat build/dependency-graph.txt
set(graph "")
foreach(layer IN LISTS tandrel_layers)
  set(dir ${CMAKE_CURRENT_SOURCE_DIR}/src/${layer})
  if(NOT EXISTS ${dir}/CMakeLists.txt OR src/${layer} IN_LIST TANDREL_SKIP_DIRS)
    continue()
  endif()
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(links ${target} LINK_LIBRARIES)
    endif()
    if(NOT links)
      set(links "")
    endif()
    list(JOIN links " " links)
    string(APPEND graph "${layer} ${type} ${target}: ${links}\n")
  endforeach()
endforeach()
file(WRITE ${CMAKE_BINARY_DIR}/dependency-graph.txt "${graph}")

if(TANDREL_BUILD_TESTS)
  add_test(NAME dependency_layers
    COMMAND ${CMAKE_COMMAND} -DGRAPH=${CMAKE_BINARY_DIR}/dependency-graph.txt
            -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/check_layers.cmake)
endif()
