# Helpers shared by every folder's CMakeLists.txt.

function(morvellan_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  if(MORVELLAN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# morvellan_folder_library(<name> [QT] [DIR <dir>] [EXCLUDE <regex>...] [LIBS <libs>...])
# One static library from every .cpp below <dir> (default: the current folder).
# QT turns on AUTOMOC/AUTORCC/AUTOUIC. Files named main.cpp are left out.
function(morvellan_folder_library name)
  cmake_parse_arguments(A "QT" "DIR" "EXCLUDE;LIBS" ${ARGN})
  if(NOT A_DIR)
    set(A_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
    ${A_DIR}/*.cpp ${A_DIR}/*.c ${A_DIR}/*.h ${A_DIR}/*.hpp ${A_DIR}/*.qrc)
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  foreach(ex IN LISTS A_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${ex}")
  endforeach()
  set(compiled ${srcs})
  list(FILTER compiled INCLUDE REGEX "\\.(cpp|c|qrc)$")
  if(NOT compiled)
    # A folder with headers only (or nothing yet) is an interface library.
    add_library(${name} INTERFACE ${srcs})
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${A_LIBS})
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  if(A_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON AUTORCC ON AUTOUIC ON)
  endif()
  target_link_libraries(${name} PUBLIC ${A_LIBS})
  morvellan_warnings(${name})
endfunction()

# morvellan_test(<name> SOURCES <files>... [LIBS <libs>...] [NOAPP] [LABELS <labels>...] [X11])
# A GoogleTest program whose cases run one per process, each in its own settings
# sandbox (see tests/support/TestMain.cpp). NOAPP: no QApplication is created.
# X11: the whole program runs once under xvfb-run (label x11).
function(morvellan_test name)
  cmake_parse_arguments(A "NOAPP;X11" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON AUTORCC ON)
  if(A_NOAPP)
    target_link_libraries(${name} PRIVATE morvellan_testmain_noapp)
  else()
    target_link_libraries(${name} PRIVATE morvellan_testmain)
  endif()
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  morvellan_warnings(${name})
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(labels ${folder} ${A_LABELS})
  if(A_X11)
    add_test(NAME ${name} COMMAND xvfb-run -a -s "-screen 0 1920x1080x24" $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES LABELS "${labels};x11" ENVIRONMENT "QT_QPA_PLATFORM=xcb")
  else()
    gtest_discover_tests(${name}
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS "${labels}" ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
endfunction()
