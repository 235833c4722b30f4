# Shared precompiled header for every Qt target.
set(QUELBO_PCH_HEADERS <QtCore> <QtGui> <QtWidgets>)

# quelbo_library(name SOURCES... [DEPS ...])
function(quelbo_library name)
  cmake_parse_arguments(Q "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${Q_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${Q_DEPS})
  target_precompile_headers(${name} REUSE_FROM quelbo_pch)
endfunction()

# quelbo_test(name SOURCES... [DEPS ...]): a QtTest executable run offscreen under CTest.
function(quelbo_test name)
  cmake_parse_arguments(Q "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${Q_SOURCES})
  target_link_libraries(${name} PRIVATE testsupport Qt6::Test ${Q_DEPS})
  target_precompile_headers(${name} REUSE_FROM quelbo_pch)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QUELBO_TEST_BUILD_DIR=${CMAKE_BINARY_DIR}"
    TIMEOUT 300)
endfunction()

# One object library owns the precompiled header; every target reuses it.
file(WRITE ${CMAKE_BINARY_DIR}/quelbo_pch.cpp "")
add_library(quelbo_pch STATIC ${CMAKE_BINARY_DIR}/quelbo_pch.cpp)
target_link_libraries(quelbo_pch PUBLIC Qt6::Core Qt6::Gui Qt6::Widgets)
target_precompile_headers(quelbo_pch PRIVATE ${QUELBO_PCH_HEADERS})

# quelbo_folder_library(name DEPS ...): a static library of every .cpp/.h (and .qrc) in this folder,
# subfolders included (but those named in EXCLUDE_DIRS), so new files need no CMake edit.
function(quelbo_folder_library name)
  cmake_parse_arguments(Q "" "" "DEPS;EXCLUDE_DIRS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  list(FILTER srcs EXCLUDE REGEX "/(main|fuzz_[^/]*)\\.cpp$")
  foreach(d IN LISTS Q_EXCLUDE_DIRS)
    list(FILTER srcs EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${d}/")
  endforeach()
  quelbo_library(${name} SOURCES ${srcs} DEPS ${Q_DEPS})
  # Re-run moc when the globbed file list changes (a new header alone does not trigger it).
  string(REPLACE ";" "\n" listing "${srcs}")
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${name}_sources.txt)
  file(CONFIGURE OUTPUT ${stamp} CONTENT "${listing}")
  set_property(TARGET ${name} APPEND PROPERTY AUTOGEN_TARGET_DEPENDS ${stamp})
endfunction()

# quelbo_folder_tests(DEPS ...): one test program per test_*.cpp of this folder.
function(quelbo_folder_tests)
  cmake_parse_arguments(Q "" "" "DEPS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" prefix "${rel}")
  foreach(t IN LISTS tests)
    get_filename_component(base ${t} NAME_WE)
    quelbo_test(${prefix}_${base} SOURCES ${t} DEPS ${Q_DEPS})
  endforeach()
endfunction()
