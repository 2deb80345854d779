# The layering check: a CTest test ("layering") that holds every #include of src/, tests/, bench/,
# fuzz/ and tools/ and every target's link line against tools/checks/layers.txt.
# Call nw_add_layering_check() once, at the end of the top-level CMakeLists.txt, when every target
# exists.

# Sets <out> to the targets defined in <dir> and the folders below it.
function(_nw_collect_targets dir out)
  get_property(_found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(_subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(_sub ${_subdirs})
    _nw_collect_targets(${_sub} _below)
    list(APPEND _found ${_below})
  endforeach()
  set(${out} ${_found} PARENT_SCOPE)
endfunction()

function(nw_add_layering_check)
  find_package(Python3 3.9 REQUIRED COMPONENTS Interpreter)

  # What each target links, one line each: name, type, folder of its CMakeLists.txt, link items.
  # Written when the build system is generated, so that generator expressions are resolved.
  _nw_collect_targets(${CMAKE_SOURCE_DIR} _targets)
  set(_lines "")
  foreach(_t ${_targets})
    get_target_property(_type ${_t} TYPE)
    get_target_property(_dir ${_t} SOURCE_DIR)
    if(_type STREQUAL "UTILITY")
      continue()
    elseif(_type STREQUAL "INTERFACE_LIBRARY")
      set(_links "$<TARGET_PROPERTY:${_t},INTERFACE_LINK_LIBRARIES>")
    else()
      set(_links "$<TARGET_PROPERTY:${_t},LINK_LIBRARIES>")
    endif()
    string(APPEND _lines "${_t}\t${_type}\t${_dir}\t${_links}\n")
  endforeach()
  set(_list ${CMAKE_BINARY_DIR}/checks/targets.tsv)
  file(GENERATE OUTPUT ${_list} CONTENT "${_lines}")

  # Qt's include folder (the one holding QtCore, QtGui, ...), where Qt headers are looked up.
  get_target_property(_qt_dirs Qt6::Core INTERFACE_INCLUDE_DIRECTORIES)
  set(_qt_include "")
  foreach(_d ${_qt_dirs})
    if(_d MATCHES "/QtCore$")
      get_filename_component(_qt_include ${_d} DIRECTORY)
    endif()
  endforeach()
  if(NOT _qt_include)
    message(FATAL_ERROR "Qt's include folder not found among ${_qt_dirs}")
  endif()

  add_test(NAME layering
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/checks/check_layers.py
                   --source-dir ${CMAKE_SOURCE_DIR} --targets ${_list}
                   --qt-include ${_qt_include} --cxx ${CMAKE_CXX_COMPILER})
  # The check's own test: on a small tree of its own it must find what it is there to find.
  add_test(NAME layering_selftest
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/checks/test_check_layers.py)
endfunction()
