# Build helpers: one static library per folder, unity-built, with a precompiled header that matches
# its layer (QtCore only for the widget-free libraries, Qt Widgets for the rest), and one test
# program per test folder in which every QtTest class stays its own CTest entry.

set(CMAKE_UNITY_BUILD_BATCH_SIZE 12 CACHE STRING "Sources per unity translation unit")

# One object library owns each precompiled header; every target of its layer reuses it.
# (written only when missing or changed: a new time stamp would rebuild both on every configure)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/quelbo_pch.cpp CONTENT "")
add_library(quelbo_pch_core STATIC ${CMAKE_BINARY_DIR}/quelbo_pch.cpp)
target_link_libraries(quelbo_pch_core PUBLIC Qt6::Core)
target_precompile_headers(quelbo_pch_core PRIVATE <QtCore>)
set_target_properties(quelbo_pch_core PROPERTIES UNITY_BUILD OFF AUTOMOC OFF)
add_library(quelbo_pch STATIC ${CMAKE_BINARY_DIR}/quelbo_pch.cpp)
target_link_libraries(quelbo_pch PUBLIC Qt6::Core Qt6::Gui Qt6::Widgets)
target_precompile_headers(quelbo_pch PRIVATE <QtCore> <QtGui> <QtWidgets>)
set_target_properties(quelbo_pch PROPERTIES UNITY_BUILD OFF AUTOMOC OFF)

# A changed file list makes moc scan the target again: the list is a dependency of its moc step,
# and its moc time stamp is dropped so that an incremental build cannot skip a new file.
function(quelbo_autogen_stamp target listing)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
  set(old "")
  if(EXISTS ${stamp})
    file(READ ${stamp} old)
  endif()
  if(NOT old STREQUAL listing)
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
  endif()
  file(CONFIGURE OUTPUT ${stamp} CONTENT "${listing}")
  set_property(TARGET ${target} APPEND PROPERTY AUTOGEN_TARGET_DEPENDS ${stamp})
endfunction()

# quelbo_library(name SOURCES... [DEPS ...] [CORE]): CORE libraries see QtCore only.
function(quelbo_library name)
  cmake_parse_arguments(Q "CORE" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${Q_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${Q_DEPS})
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON)
  if(Q_CORE)
    target_precompile_headers(${name} REUSE_FROM quelbo_pch_core)
  else()
    target_precompile_headers(${name} REUSE_FROM quelbo_pch)
  endif()
endfunction()

# quelbo_folder_library(name DEPS ... [EXCLUDE_DIRS ...] [NO_UNITY files...] [CORE]): a static
# library of every .cpp/.h (and .qrc) in this folder, subfolders included (but those named in
# EXCLUDE_DIRS), so new files need no CMake edit. NO_UNITY names files (relative to the folder)
# whose file-local names clash with another file's and so are compiled on their own.
function(quelbo_folder_library name)
  cmake_parse_arguments(Q "CORE" "" "DEPS;EXCLUDE_DIRS;NO_UNITY" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  list(FILTER srcs EXCLUDE REGEX "/(main|fuzz_[^/]*)\\.cpp$")
  foreach(d IN LISTS Q_EXCLUDE_DIRS)
    list(FILTER srcs EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${d}/")
  endforeach()
  set(core)
  if(Q_CORE)
    set(core CORE)
  endif()
  quelbo_library(${name} SOURCES ${srcs} DEPS ${Q_DEPS} ${core})
  foreach(f IN LISTS Q_NO_UNITY)
    set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/${f} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
  # Re-run moc when the globbed file list changes (a new header alone does not trigger it).
  string(REPLACE ";" "\n" listing "${srcs}")
  quelbo_autogen_stamp(${name} "${listing}")
endfunction()

# A sanitized build runs the same tests several times slower.
if(QUELBO_SANITIZE)
  set(QUELBO_TEST_TIMEOUT 1200)
else()
  set(QUELBO_TEST_TIMEOUT 300)
endif()

# Test files are heavier than library files (QtTest, forms, fixtures): smaller batches keep the
# parallel build busy while most of the repeated header parsing is still saved.
set(QUELBO_TEST_UNITY_BATCH_SIZE 8 CACHE STRING "Test sources per unity translation unit")

# quelbo_folder_tests(DEPS ...): one test program for the test_*.cpp files of this folder, named
# after the folder (tests/business/trade -> business_trade_tests), unity-built in batches. Each
# file's QtTest class is registered with QUELBO_TEST_MAIN (testmain.h) and runs as its own CTest
# entry, <folder>_<file>, in its own process: "<program> <class>". File-local names must differ
# between the files of a folder, as several files share one translation unit.
function(quelbo_folder_tests)
  cmake_parse_arguments(Q "" "" "DEPS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" prefix "${rel}")
  set(exe ${prefix}_tests)
  add_executable(${exe} ${tests})
  target_link_libraries(${exe} PRIVATE testmain testsupport Qt6::Test ${Q_DEPS})
  target_include_directories(${exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_precompile_headers(${exe} REUSE_FROM quelbo_pch)
  set_target_properties(${exe} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QUELBO_TEST_UNITY_BATCH_SIZE})
  # A test class holding a file-local helper type is file-local too; GCC only knows that for the
  # file it compiles, not for the files a unity batch includes.
  target_compile_options(${exe} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  set(QUELBO_TEST_PROGRAM ${exe} PARENT_SCOPE)
  # Re-run moc when the globbed file list changes (a new test file alone does not trigger it).
  string(REPLACE ";" "\n" listing "${tests}")
  quelbo_autogen_stamp(${exe} "${listing}")
  foreach(t IN LISTS tests)
    get_filename_component(base ${t} NAME_WE)
    file(STRINGS ${t} mainline REGEX "^QUELBO_TEST_MAIN(_GUILESS)?\\(")
    string(REGEX REPLACE "^QUELBO_TEST_MAIN(_GUILESS)?\\(([A-Za-z0-9_]+)\\).*" "\\2" cls "${mainline}")
    if(NOT cls)
      message(FATAL_ERROR "${t}: no QUELBO_TEST_MAIN line")
    endif()
    add_test(NAME ${prefix}_${base} COMMAND ${exe} ${cls})
    set(env "QT_QPA_PLATFORM=offscreen;QUELBO_TEST_BUILD_DIR=${CMAKE_BINARY_DIR}")
    # The clients' tests: every statement the central stand-in refuses, and every one the shop
    # stand-in refuses by the rules of stored documents, is written to a file of the test's own,
    # and the test program fails when there is one (testmain.cpp).
    if(prefix MATCHES "^(messenger|business|e2e|apps)")
      list(APPEND env "QUELBO_CENTRAL_SQL_LOG=${CMAKE_BINARY_DIR}/central-sql/${prefix}_${base}.log")
      list(APPEND env "QUELBO_SHOP_SQL_LOG=${CMAKE_BINARY_DIR}/shop-sql/${prefix}_${base}.log")
    endif()
    set_tests_properties(${prefix}_${base} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${QUELBO_TEST_TIMEOUT})
  endforeach()
endfunction()
