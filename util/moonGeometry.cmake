# Moon values (ArcMoonVal): a unit of libTolmarUtil, on the ephemeris stand-in.
# Included by util/CMakeLists.txt.
if(NOT TARGET ephemeris)
  # A partial build without platform/ephemeris: leave the moon values out.
  message(STATUS "util: moon values left out (platform/ephemeris not in the build)")
  return()
endif()

add_library(moonGeometryObject OBJECT ${CMAKE_CURRENT_SOURCE_DIR}/ArcMoonVal.cpp)
target_include_directories(moonGeometryObject PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(moonGeometryObject PUBLIC ephemeris)
target_link_libraries(TolmarUtil PUBLIC moonGeometryObject)

# The tests compare with an independent ephemeris, the IAU SOFA-derived ERFA library.
pkg_check_modules(ERFA REQUIRED IMPORTED_TARGET erfa)
zel_add_gtest(ArcMoonValTest
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/ArcMoonValTest.cpp
  LIBS TolmarUtil PkgConfig::ERFA)
