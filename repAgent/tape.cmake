# The tape replication directions: the tape tasks join libSelvane, and the two tape
# agent programs.
set(SELVANE_TAPE_DIR ${CMAKE_CURRENT_LIST_DIR})

target_sources(Selvane PRIVATE
  ${SELVANE_TAPE_DIR}/Kest2TlIngTask.cpp
  ${SELVANE_TAPE_DIR}/KestRestoreTask.cpp
  ${SELVANE_TAPE_DIR}/TapeRequestCheck.cpp
  ${SELVANE_TAPE_DIR}/TlFileAvailChkTask.cpp
  ${SELVANE_TAPE_DIR}/TlIngStatusTask.cpp
  ${SELVANE_TAPE_DIR}/TlReqTask.cpp)

add_executable(paToSaAgent ${SELVANE_TAPE_DIR}/paToSaAgent/paToSaAgent.cpp)
target_link_libraries(paToSaAgent PRIVATE Selvane)

add_executable(saToPaAgent ${SELVANE_TAPE_DIR}/saToPaAgent/saToPaAgent.cpp)
target_link_libraries(saToPaAgent PRIVATE Selvane)

if(NOT ZEL_DIRS OR "tests" IN_LIST ZEL_DIRS)
  add_subdirectory(${SELVANE_TAPE_DIR}/tests/tape ${CMAKE_CURRENT_BINARY_DIR}/tests/tape)
endif()
