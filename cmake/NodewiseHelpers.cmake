# One static library per source folder. Sources are picked up from the folder and its subfolders
# (a library groups its files by concern) so that adding a file needs no edit here; layering is
# stated by the LIBS each folder links. Every folder of the library is an include folder, so a
# header is included by its bare name wherever it lives.
#   nw_add_library(<target> LIBS <public deps...>)
function(nw_add_library target)
  cmake_parse_arguments(ARG "" "" "LIBS;PRIVATE_LIBS" ${ARGN})
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  # A subfolder with a CMakeLists.txt of its own is a library of its own.
  file(GLOB_RECURSE _own CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(_list IN LISTS _own)
    get_filename_component(_sub ${_list} DIRECTORY)
    list(FILTER _srcs EXCLUDE REGEX "^${_sub}/")
  endforeach()
  set(_dirs ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(_src IN LISTS _srcs)
    get_filename_component(_dir ${_src} DIRECTORY)
    list(APPEND _dirs ${_dir})
  endforeach()
  list(REMOVE_DUPLICATES _dirs)
  if(NOT _srcs MATCHES "\\.cpp")
    # A folder whose code has not been written yet still gives a library to link against.
    set(_empty ${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp)
    file(WRITE ${_empty} "// intentionally empty\n")
    list(APPEND _srcs ${_empty})
  endif()
  add_library(${target} STATIC ${_srcs})
  target_include_directories(${target} PUBLIC ${_dirs})
  target_link_libraries(${target} PUBLIC ${ARG_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
endfunction()

# A GoogleTest executable made of every *.cpp of the current test folder plus the shared test
# main; each test case becomes a CTest test. CORE, GUI or WIDGETS names the application object the
# main makes (QCoreApplication, QGuiApplication, QApplication): the smallest the tested layer uses,
# so that a test program links no more of Qt than its layer may.
# RECURSE takes the sources of the subfolders too.
#   nw_add_gtest(<target> CORE|GUI|WIDGETS [RECURSE] LIBS <libs...>)
function(nw_add_gtest target)
  cmake_parse_arguments(ARG "CORE;GUI;WIDGETS;RECURSE" "" "LIBS" ${ARGN})
  set(_support "")
  foreach(_kind CORE GUI WIDGETS)
    if(ARG_${_kind})
      string(TOLOWER ${_kind} _lower)
      list(APPEND _support nw_testsupport_${_lower})
    endif()
  endforeach()
  list(LENGTH _support _count)
  if(NOT _count EQUAL 1)
    message(FATAL_ERROR "nw_add_gtest(${target}): say which application object the tests need: "
                        "CORE (QtCore only), GUI (QtGui) or WIDGETS (windows)")
  endif()
  set(_glob GLOB)
  if(ARG_RECURSE)
    set(_glob GLOB_RECURSE)
  endif()
  file(${_glob} _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT _srcs MATCHES "\\.cpp")
    return()
  endif()
  add_executable(${target} ${_srcs})
  target_link_libraries(${target} PRIVATE ${_support} ${ARG_LIBS})
  set_target_properties(${target} PROPERTIES AUTOMOC ON
                        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endfunction()

# A fuzz target. With NW_FUZZ=ON a libFuzzer program; otherwise a program that runs the target's
# function over each file of fuzz/seeds/<target> (the seeds and the reproducers of faults once
# found), registered as the CTest test <target>_seeds, so that every test run compiles the target
# and replays its seeds.
#   nw_add_fuzzer(<target> <source> LIBS <libs...>)
function(nw_add_fuzzer target source)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  if(NW_FUZZ)
    add_executable(${target} ${source})
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(${target} ${source} ${CMAKE_SOURCE_DIR}/fuzz/ReplayMain.cpp)
    set(_seeds ${CMAKE_SOURCE_DIR}/fuzz/seeds/${target})
    if(NOT IS_DIRECTORY ${_seeds})
      message(FATAL_ERROR "nw_add_fuzzer(${target}): no seed folder ${_seeds}")
    endif()
    add_test(NAME ${target}_seeds COMMAND ${target} ${_seeds})
    set_tests_properties(${target}_seeds PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
  endif()
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()
