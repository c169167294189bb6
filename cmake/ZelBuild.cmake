# Helpers shared by every directory's CMakeLists.txt.
include(GoogleTest)

# Adds every immediate subdirectory of DIR (relative to the current source dir)
# that has a CMakeLists.txt, in name order.
function(zel_add_subdirectories dir)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/${dir}
       ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*/CMakeLists.txt)
  list(SORT children)
  foreach(child ${children})
    get_filename_component(sub ${child} DIRECTORY)
    add_subdirectory(${dir}/${sub})
  endforeach()
endfunction()

# Where testsupport::TempDir lists its directories under ctest (one list per user);
# the fixture zelTempDirs (tests/support) removes those their processes left behind.
set(ZEL_TEST_TEMP_LIST ${CMAKE_BINARY_DIR}/Testing/tempdirs.list)

# zel_add_gtest(NAME SOURCES a.cpp b.cpp LIBS x y [LABELS l] [TIMEOUT s])
# One test executable; each TEST becomes its own CTest entry so ctest -j spreads them.
function(zel_add_gtest name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(props TIMEOUT ${T_TIMEOUT} ENVIRONMENT "ZEL_TEST_TEMP_LIST=${ZEL_TEST_TEMP_LIST}"
    FIXTURES_REQUIRED zelTempDirs)
  if(T_LABELS)
    string(REPLACE ";" "\\;" labels "${T_LABELS}")
    list(APPEND props LABELS "${labels}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ${props})
endfunction()
